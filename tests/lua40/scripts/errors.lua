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
