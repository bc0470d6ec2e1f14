-- Every tag-method event, with the arguments each one receives.
function show(...)
  local s = ""
  for i = 1, arg.n do s = s .. " " .. tostring(arg[i]) end
  return s
end
local T = newtag()
local obj = settag({}, T)
print(tag(obj) == T, tag({}) == tag({}), tag(1), tag("s"), tag(nil), tag(print))

-- index: only for absent fields
settagmethod(T, "index", function(t, k) return "index" .. show(k) end)
obj.present = "here"
print(obj.present, obj.absent)

-- gettable / settable replace every access
local G = newtag()
local g = settag({}, G)
settagmethod(G, "gettable", function(t, k) return "get" .. show(k) end)
settagmethod(G, "settable", function(t, k, v) rawset(t, k, v .. "!") end)
g.a = "x"
print(g.a, g[1], rawget(g, "a"))

-- arithmetic events get both operands and the event name
local A = newtag()
local a = settag({name = "A"}, A)
for _, ev in {"add", "sub", "mul", "div", "pow", "unm"} do
  settagmethod(A, ev, function(x, y, e)
    local n = function(v) if type(v) == "table" then return v.name end return tostring(v) end
    return e .. "(" .. n(x) .. "," .. n(y) .. ")"
  end)
end
print(a + 1, 2 - a, a * a, "3" / a, a ^ 2, -a)

-- lt: used for <, >, <=, >=
settagmethod(A, "lt", function(x, y) print("lt", x.name or x, y.name or y); return 1 end)
local b = settag({name = "B"}, A)
print(a < b, a > b, a <= b, a >= b)

-- concat
settagmethod(A, "concat", function(x, y) return "cat" .. show(type(x), type(y)) end)
print(a .. "s", 1 .. a)

-- function: calling a value that is not a function
settagmethod(A, "function", function(self, ...) return "called" .. show(self.name, arg[1], arg[2]) end)
print(a(1, 2))

-- getglobal / setglobal follow the tag of the global's current value
local W = newtag()
watched = settag({}, W)
settagmethod(W, "getglobal", function(name, value) return "read " .. name end)
settagmethod(W, "setglobal", function(name, old, new) print("set", name, new); rawsetglobal(name, new) end)
print(watched)
watched = 5
print(watched)

-- undefined globals through the nil tag
settagmethod(tag(nil), "getglobal", function(name) return "undefined " .. name end)
print(nothing_here)
settagmethod(tag(nil), "getglobal", nil)
print(nothing_here)

-- pow for numbers through the number tag
settagmethod(tag(1), "pow", function(x, y) local r = 1; for i = 1, y do r = r * x end return r end)
print(2 ^ 10, 2 ^ 3 ^ 2)

-- settagmethod returns the old method; gettagmethod reads it
local old = settagmethod(T, "index", nil)
print(type(old), gettagmethod(T, "index"), obj.absent)

-- copytagmethods
local C = newtag()
copytagmethods(C, A)
local c = settag({name = "C"}, C)
print(c + 1)

-- invalid events and tags are errors
function try(f) return call(f, {}, "x", function(m) print("error:", m) end) end
try(function() settagmethod(tag({}), "gettable", print) end)
try(function() settagmethod(tag(1), "add", print) end)
try(function() settagmethod(%T, "nosuch", print) end)
try(function() settagmethod(9999, "add", print) end)
try(function() settagmethod(%T, "add", 1) end)
try(function() settag(1, %T) end)
try(function() settag({}, 9999) end)
try(function() settagmethod(tag({}), "gc", print) end)

-- `x - k' with an integer constant k runs the "add" method with -k, as 4.0
-- compiles it; other subtractions run "sub"
local S = newtag()
local s = settag({}, S)
settagmethod(S, "add", function(p, q) return "add " .. tostring(q) end)
settagmethod(S, "sub", function(p, q) return "sub " .. (type(q) == "table" and "table" or q) end)
local zero, big = 0, 33554432
print(s - 1, s - -5, s - 2.5, s - zero, s - 33554431, s - big, s + 1, 1 - s)
print(s - 1e16, s - -1e300, 10 - 1e16)

-- binary events without a method on either operand fall back to tag 0's
local U = settag({}, newtag())
try(function() return %U * 2 end)
settagmethod(0, "mul", function(p, q) return "default mul" end)
settagmethod(0, "lt", function(p, q) return 1 end)
settagmethod(0, "concat", function(p, q) return "default concat" end)
settagmethod(0, "unm", function(p, q) return "default unm" end)
print(U * 2, 2 * {}, "a" * 2, nil * 2, {} < 2, {} .. 2, -{})

-- "gc" methods belong to the host: reading one from Lua is refused too
try(function() return gettagmethod(tag({}), "gc") end)
