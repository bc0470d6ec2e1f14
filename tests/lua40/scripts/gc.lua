-- Garbage collection: cycles are freed, memory stays bounded, thresholds.
collectgarbage()
local base = gcinfo()

-- cyclic structures become garbage
function makecycles(n)
  for i = 1, n do
    local a, b = {}, {}
    a.other = b; b.other = a; a.self = a
  end
end
makecycles(5000)
collectgarbage()
local after = gcinfo()
print("cycles freed", after - base < 50)

-- a long-running loop allocating strings and tables stays bounded
local peak = 0
for i = 1, 60000 do
  local t = {i, tostring(i) .. "x"}
  local c = gcinfo()
  if c > peak then peak = c end
end
print("bounded", peak < 4000)

-- threshold setting: collectgarbage(limit) sets it in kilobytes
collectgarbage(100000)
local count, threshold = gcinfo()
print("threshold", threshold)
collectgarbage()
count, threshold = gcinfo()
print("after collect", threshold == 2 * count or threshold - 2 * count <= 1)

-- "gc" methods are the host's: a script could keep the dying object in one
-- and use it after it is freed (a file closed twice, a freed vector read)
function refused(t)
  call(settagmethod, {t, "gc", function(o) kept = o end}, "x", function(m) print("refused", m) end)
end
refused(tag(nil))
refused(tag(_STDIN))
refused(newtag())
print("gc method", call(gettagmethod, {tag(nil), "gc"}, "x", function(m) print("refused", m) end))

-- strings and closures are collected too
function strings() for i = 1, 5000 do local s = strrep and "" or ("s" .. i) end end
strings()
collectgarbage()
print("strings freed", gcinfo() - base < 50)

-- a dead temporary above a C function's top must not dangle afterwards
function g(a, b, c, d) end
function regress()
  g(1, 2, 3, {})     -- the table stays in a temporary slot of this frame
  collectgarbage()   -- called from a lower slot than that temporary
  for i = 1, 3000 do local t = {i} end  -- collections from inside this frame
  return "ok"
end
print("dead temporaries", regress())
