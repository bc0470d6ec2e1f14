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
local p1, p2, p3 = {three()}, {three(), three()}, {(three())}
print(p1[3], p2[4], p3[2])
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

-- a function assigned to the variable it copies as an upvalue reads the
-- value from before the assignment
function outer()
  local f = 1
  f = function() return %f end
  local g = "before"
  g = function(n) return %g end
  return f(), g()
end
print(outer())

-- parentheses keep all the results of a call; a constructor takes one
-- value from each call
local one = {three(), three()}
print((three()), one[2], one[3])
