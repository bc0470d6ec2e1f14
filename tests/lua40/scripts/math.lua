-- Math library: degrees, rounding, random ranges, pow through the tag method.
function r(v) return floor(v * 1e6 + 0.5) / 1e6 end
print(r(sin(30)), r(cos(60)), r(tan(45)), r(asin(1)), r(acos(0)), r(atan(1)), r(atan2(1, 1)), r(atan2(-1, -1)))
print(abs(-3), ceil(1.2), floor(-1.2), mod(7, 3), mod(-7, 3), sqrt(16), min(3, 1, 2), max(3, 1, 2))
print(frexp(8), ldexp(0.5, 4), r(log(exp(2))), log10(1000), deg(PI), r(rad(180)))
print(2 ^ 10, 2 ^ 0.5 == sqrt(2), (-8) ^ (1/3) ~= (-8) ^ (1/3), 10 ^ -1)
print(r(PI))

-- random after randomseed is reproducible and stays in range
randomseed(42)
local a = {random(), random(10), random(5, 7)}
randomseed(42)
local b = {random(), random(10), random(5, 7)}
print(a[1] == b[1], a[2] == b[2], a[3] == b[3])
local ok = 1
for i = 1, 2000 do
  local x, y, z = random(), random(6), random(-3, 3)
  if x < 0 or x >= 1 then ok = nil end
  if y < 1 or y > 6 or y ~= floor(y) then ok = nil end
  if z < -3 or z > 3 or z ~= floor(z) then ok = nil end
end
print("ranges", ok)
-- the Windows generator: seed 1 gives 41 first
randomseed(1)
print(random(32767))

function try(f, ...)
  local box = {}
  call(f, arg, "x", function(m) %box.m = m end)
  return box.m
end
print(try(sin, "x"))
print(try(random, 0))
print(try(random, 3, 1))
print(try(random, 1, 2, 3))
print(try(min))
