-- Upvalues, varargs, multiple results and adjustment, recursion

-- %x is the value when the closure is made
local x = 1
local f = function() return %x end
x = 2
print(f(), x)
function mk(n)
  local g = function(a) return a + %n end
  n = 100
  return g
end
local add5 = mk(5)
print(add5(1), mk(7)(1))
-- upvalue of a global
gv = "global"
function showg() return function() return %gv end end
local sg = showg()
gv = "changed"
print(sg(), gv)

-- varargs and arg.n
function va(...) return arg.n, arg[1], arg[2], arg[3] end
print(va())
print(va(nil, nil))
print(va(1, 2, 3))
function fixedva(a, b, ...) return a, b, arg.n end
print(fixedva(1))
print(fixedva(1, 2, 3, 4))

-- multiple results and adjustment
function three() return 1, 2, 3 end
function none() end
print(three())
print(three(), 10)
print((three()))
print(({three()})[3], ({three(), three()})[4], ({(three())})[2])
local p, q, r, s = three()
print(p, q, r, s)
local u, v = none()
print(u, v)
print(none())
print(tinsert == nil, none(), 1)
function pass(...) return call(three, arg) end
print(pass())
function tail() return three() end
print(tail())
local t = {}
t.a, t.b, t.c = three()
print(t.a, t.b, t.c)

-- recursion
function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
print(fact(10), fact(20))
function even(n) if n == 0 then return 1 end return odd(n - 1) end
function odd(n) if n == 0 then return nil end return even(n - 1) end
print(even(10), even(7))

-- deep recursion is an error, not a crash
function down(n) return down(n + 1) + 1 end
local msg
local res = call(down, {1}, "x", function(m) %t.m = m end)
print("deep recursion:", res, t.m)

-- many arguments and results
function many() return 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 end
local packed = {many()}
print(getn(packed), packed[20])
function count(...) return arg.n end
print(count(many(), many()))

-- methods
local acc = {total = 0}
function acc:add(v) self.total = self.total + v; return self end
acc:add(1):add(2):add(3)
print(acc.total)
