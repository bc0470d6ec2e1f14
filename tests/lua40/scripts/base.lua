-- Base library: each function's main cases and errors.
function try(f, ...)
  local box = {}
  local r = call(f, arg, "x", function(m) %box.m = m end)
  return box.m
end
function list(t)
  local s = ""
  for i = 1, getn(t) do s = s .. tostring(t[i]) .. " " end
  return s
end

-- sort: default order, a comparison, strings, an invalid comparison
local t = {5, 2, 8, 1, 9, 3, 7, 4, 6, 0}
sort(t)
print(list(t))
sort(t, function(a, b) return a > b end)
print(list(t))
local s = {"pear", "apple", "fig", "banana"}
sort(s)
print(list(s))
local one = {1}
sort(one)
sort({})
print(list(one))
local big = {}
for i = 1, 500 do big[i] = mod(i * 7919, 1000) end
sort(big)
local ordered = 1
for i = 2, 500 do if big[i - 1] > big[i] then ordered = nil end end
print("big sorted", ordered)
local bad = {}
for i = 1, 100 do bad[i] = mod(i * 31, 17) end
print(try(sort, bad, function(a, b) return 1 end))
print(try(sort, {3, 1, 2}, function(a, b) return nil end) == nil)
print(try(sort, {1, "x", 2}))
print(try(sort, {}, 5))

-- tinsert / tremove at positions
local l = {n = 0}
tinsert(l, "b")
tinsert(l, 1, "a")
tinsert(l, 3, "d")
tinsert(l, 3, "c")
print(list(l), l.n)
print(tremove(l, 2), list(l), l.n)
print(tremove(l), list(l), l.n)
print(tremove(l, 1), tremove(l, 1), tremove(l), l.n)
print(try(tinsert, {}), try(tinsert, {}, 1, 2, 3))

-- call: plain, packed results, error modes, error handler
function three(a) return a, a + 1, a + 2 end
print(call(three, {10}))
print(try(call, three, {1}, "p"))
print(call(error, {"oops"}, "x", function(m) print("handler got", m) end))
print(try(call, error, {"propagated"}))
local saved = _ERRORMESSAGE
print(call(function() return 1 end, {}, "x"), _ERRORMESSAGE == saved)
print(call(print, {"with", "n"; n = 2}))

-- dostring and dofile results
print(dostring("return 1, 'two', nil"))
print(type(dostring("x = 1")))
print(dostring("syntax error here"))
print(dofile("/nonexistent/file.lua"))

-- foreach / foreachi / foreachvar / next / nextvar
local count = 0
foreach({3; a = 1, b = 2}, function(k, v) %t.sum = (%t.sum or 0) + v end)
print(t.sum)
print(foreach({1, 2, 3}, function(k, v) if v == 2 then return "stop at " .. k end end))
print(foreachi({10, 20, 30}, function(i, v) if i == 3 then return v end end))
gfound = nil
foreachvar(function(n, v) if n == "foreachvar" then gfound = 1 end end)
print(gfound, nextvar("list") ~= nil)

-- globals, getglobal/setglobal, raw access
setglobal("dyn", 5)
print(getglobal("dyn"), rawgetglobal("dyn"))
rawsetglobal("dyn", 6)
print(dyn)
local g = globals()
print(g.dyn, g == globals())
local r = {}
rawset(r, "k", "v")
print(rawget(r, "k"), rawgettable(r, "k"), rawsettable(r, 1, 2)[1])
local newg = {globals = globals}
local oldg = globals(newg)
x_in_new = 1
globals(oldg)
print(newg.x_in_new, x_in_new)

-- tonumber with bases, tostring, type, getn, assert, error
print(tonumber("10", 2), tonumber("z", 36), tonumber(" 7 "), tonumber("7", 10), tonumber(nil))
print(try(tonumber, "1", 1), try(tonumber))
print(tostring(12), tostring(-0.25), type(tostring({})), strsub(tostring(print), 1, 9))
print(getn({1, 2, nil, 4}), getn({1, 2, 3; n = 2}))
print(assert(1), try(assert, nil), try(assert, nil, "why"))
print(try(error), try(error, "text"))
print(try(next, {}, {}), try(getn, 5), try(foreach, {}, 5))

-- tag functions through the library
local tg = newtag()
print(tag(settag({}, tg)) == tg, try(settag, {}, 1), try(newtag, 1) == nil)
print(type(gettagmethod(tg, "index")), copytagmethods(newtag(), tg) > tg)
print(_VERSION)

-- print stops at a zero byte
print("a\0b", "c")

-- an optional argument given as nil is refused; tinsert inserts its last
-- argument
print(try(dostring, "return 1", nil), try(call, print, {1}, nil))
print(try(tremove, {1}, nil), try(collectgarbage, nil), try(error, nil))
local ins = {}
tinsert(ins, 1, "x", "y")
print(ins[1], ins.n, try(tinsert, {}, nil, 1))
