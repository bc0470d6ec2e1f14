#!/this first line is skipped by the interpreter
-- Every statement and expression form, printed.

-- operator precedence and associativity
print(1 + 2 * 3, (1 + 2) * 3, 10 - 4 - 3, 2 * 3 / 4, -2 * 3)
print("a" .. "b" .. "c", 1 .. 2, "x" .. 1 + 2)
print(1 < 2, 2 < 1, 1 <= 1, 2 >= 3, 1 == 1, 1 ~= 1, "a" < "b", "b" <= "a")
print(nil and 1, 1 and 2, nil or 3, 4 or 5, not nil, not 1, not not nil)
print(1 < 2 and 3 or 4, 1 > 2 and 3 or 4, 1 == 1 == 1)
print(- -3, not 1 == nil)

-- local declarations with adjustment
local a, b, c = 1, 2
print(a, b, c)
local d, e = 1, 2, 3
print(d, e)
local f
print(f)

-- multiple assignment: values are computed before any is stored
local x, y = 1, 2
x, y = y, x
print(x, y)
local t = {}
local i = 1
i, t[i] = i + 1, 20
print(i, t[1], t[2])

-- if / elseif / else
local function_result
for n = 1, 4 do
  if n == 1 then print("one")
  elseif n == 2 then print("two")
  elseif n == 3 then print("three")
  else print("other") end
end

-- while, repeat, break
local k = 0
while k < 10 do k = k + 1; if k == 5 then break end end
print("while", k)
repeat k = k - 1 until k < 2
print("repeat", k)
local outer = 0
while 1 do
  repeat outer = outer + 1; if outer > 2 then break end until nil
  if outer > 2 then break end
end
print("nested break", outer)

-- do blocks and scoping
local s = "outer"
do local s = "inner"; print(s) end
print(s)

-- functions with dotted and method names (one level; deeper ones are
-- assigned)
obj = {inner = {}}
obj.inner.get = function(v) return "get " .. v end
function obj:name() return self == obj end
inner = obj.inner
function inner:me() return self end
print(obj.inner.get(5), obj:name(), obj.inner:me() == obj.inner)
print(dostring("function obj.inner.get() end"))

-- call forms: string and table arguments
function id(v) return v end
print(id"lit", id{7}[1], type(id[[long]]))

-- long strings nest and skip a first newline
local ls = [[
line1
[[nested]]
end]]
print(ls)

-- escapes
print("tab\tq\"s\'b\\n\65\066x", strlen and 1 or "\0" == "\0")
print("a\
b")

-- semicolons as separators
local p = 1; local q = 2; print(p + q);

-- return must end a block: use do return end
function early(v) if v then return "early" end do return "late" end end
print(early(1), early(nil))

-- comments -- are ignored
print(1) -- here too
-- constructors: a list part and a record part, either first, split by `;';
-- either may be empty; two parts of one kind are refused
function ok(src)
  local box = {}
  local old = _ERRORMESSAGE
  _ERRORMESSAGE = function(m) %box.m = m end
  local r = dostring(src)
  _ERRORMESSAGE = old
  print(src, box.m or "ok")
end
ok("x = {;}")
ok("x = {1,;}")
ok("x = {1, 2,}")
ok("x = {a=1,}")
ok("x = {n = 1, ; 'a'}")
ok("x = {'a', ; n = 1}")
ok("x = {;;}")
ok("x = {1; 2}")
ok("x = {a=1; b=2}")
ok("x = {1, a = 2}")
ok("x = {a = 2, 1}")
ok("x = {[1]=1, 2}")
ok("x = {,}")
ok("x = {1;a=1;}")
local mixed = {10, 20; n = 2, [3] = 30}
print(mixed[1], mixed[2], mixed[3], mixed.n)
local rev = {n = 1; "a", "b"}
print(rev[1], rev[2], rev.n)

-- a parenthesized expression takes no suffix: `(e).k' and `(e)(...)' are
-- read as new statements
ok("x = (a).b")
ok("x = (a)[1]")
ok("x = (a)()")
ok("(f)()")

-- statements: what is not a call is an assignment
ok("x y")
ok("f() = 1")
ok("x")
ok("= 1")
ok("1 = 2")
ok("x.1 = 2")
ok("local 1")
ok("x = 1..2")
ok("for i do end")
ok("while 1 do break 1 end")

-- a first line starting with `#' is skipped in any chunk; it still counts
print(dostring("#!interpreter\nreturn getinfo(1, 'l').currentline"))
ok("  #c\nreturn 1")

-- `-0' is 0, a long string keeps the newline after `[['
local z = 0
print(-0, -z, [[
first]], strlen([[
x]]))

-- only \n ends a line: a \r is white space, and kept in a long string
print(dostring("x = [[a\r\nb]]\r\nreturn strlen(x), strlen([[\r\nq]])"))
print(dostring("\r\n\r\rreturn getinfo(1, 'l').currentline"))

-- names may use letters of the code page (bytes 0x80-0xFF)
local déjà = "accented"
print(déjà)
