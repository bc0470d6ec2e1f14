-- Runtime and syntax errors: the message given to the error handler.
function try(f, ...)
  local msg
  local r = call(f, arg, "x", function(m) %arg.msg = m end)
  print(arg.msg)
end
undefinedvar = nil
try(function() return undefinedvar + 1 end)
try(function() local loc; return loc .. "x" end)
try(function() local t = {}; return t.field.sub end)
try(function() nofunc() end)
try(function() local t = {}; t:method() end)
try(function() return {} < {} end)
try(function() return 1 < "x" end)
try(function() error("my message") end)
try(function() local t = {}; t[nil] = 1 end)
try(function() for i = "a", 2 do end end)
try(function() for k, v in 5 do end end)
try(function() assert(nil, "checked") end)
try(function() return -{} end)
try(function() local up = {}; local f = function() return %up.x.y end; return f() end)
try(function() strsub() end)
try(function() return next({}, "nokey") end)
try(function() local loc = 5; loc.field = 1 end)
try(function() local loc; loc.field = undefinedvar + 1 end)

-- syntax errors through dostring
function syntax(src)
  local box = {}
  local old = _ERRORMESSAGE
  _ERRORMESSAGE = function(m) %box.m = m end
  local r, why = dostring(src)
  _ERRORMESSAGE = old
  print(why, box.m)
end
syntax("x = = 1")
syntax("if x then")
syntax("x = 'unfinished")
syntax("\n\nlocal function f() end")
syntax("return return")
syntax("x = %y")
syntax("function f() local a; function g() return a end end")
syntax("for i = 1 do end")
syntax("x = [[ open")
syntax("break")

-- dostring returns the chunk's values; errors give nil and a kind
print(dostring("return 1, 2"))
print(dostring("error('x')"))

-- the default handler reports the message and where it happened
_ALERT = function(s) print("ALERT:" .. s) end
dostring("\n\nlocal x = nil + 1", "=chunk")
function level2() error("deep") end
function level1() level2() end
call(level1, {}, "x")

-- upvalues: only of the enclosing function's locals or of globals
syntax("function f(x) return %x end")
syntax("function f() local x = 1; return function() return function() return %x end end end")
syntax("x = 'a\\300'")
syntax("x = \1")

-- chunk names: syntax errors allow longer ones than debug information
local long = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
syntax("x = " .. long .. " y")
dostring("x = = 1", "@" .. long)
dostring("x = = 1", "=" .. long)
dostring("x = = 1", "line one\nline two")
dostring("function where() return getinfo(1, 'S').short_src end", long)
print(where())
dostring("function where() return getinfo(1, 'S').short_src end", "@" .. long)
print(where())
dostring("function where() return getinfo(1, 'S').short_src end", "=" .. long)
print(where())

-- a traceback names each level by its call site, else by a global holding
-- the function, else by the event it serves as a tag method
function boom() error("x") end
fields = {f = function() boom() end}
function viaLocal() local gg = fields.f gg() end
function viaUpvalue() return %viaLocal() end
tg = newtag()
settagmethod(tg, "add", function() viaUpvalue() end)
function viaTm() return settag({}, tg) + 1 end
anon = function() viaTm() end
function top() local a = %anon a() end
call(top, {}, "x")
call(function() fields:f() end, {}, "x")
local e = error
error = nil
call(e, {"unnamed"}, "x")
error = e
function who() local i = getinfo(2, "n") return tostring(i.name) .. "/" .. i.namewhat end
function viaUp() return %who() end
settagmethod(tg, "sub", who)
settagmethod(tg, "mul", function() return who() end)
print(viaUp(), settag({}, tg) * 1, call(who, {}), foreachi({1}, function() return who() end))
print(call(function() return {} ^ 2 end, {}, "x", function(m) print(m) end))

-- a deep stack shows its first 11 and last 10 levels
function recurse(n) if n == 0 then error("deep") end return recurse(n - 1) + 0 end
call(recurse, {25}, "x")

-- `^' without a "pow" method on either operand names no culprit
try(function() return "a" ^ "b" end)
try(function() local s = "2"; return s ^ s end)
try(function() return "2" ^ {} end)
-- a parameter list wants a name or `...'
syntax("function f(a,,b) end")
syntax("x = function(1) end")
syntax("function f(a, 'x') end")
-- too many upvalues: reported at the token after the 33rd name
function upvalues(after)
  for i = 0, 39 do setglobal("u" .. i, i) end
  local body = "%u0"
  for i = 1, 32 do body = body .. " + %u" .. i end
  syntax("function h() return function() return " .. body .. after .. " end end")
end
upvalues("")
upvalues(", 1")
upvalues(".x")
-- token classes are written bare in "expected" messages
syntax("x = 1 end")
syntax("return 1;;")
-- a bare `return' ends its block; `;' is no expression
syntax("return;")
syntax("x = $y")
