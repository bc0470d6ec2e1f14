Point = {}
function Point.new(x, y)
  local p = {x = x, y = y, add = Point.add, len2 = Point.len2}
  return p
end
function Point:add(o) self.x = self.x + o.x; self.y = self.y + o.y; return self end
function Point:len2() return self.x * self.x + self.y * self.y end
local p = Point.new(0, 0)
local d = Point.new(1, 2)
for i = 1, 3000000 do
  p:add(d)
end
print(p:len2())
