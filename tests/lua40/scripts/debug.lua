-- Debug library: getinfo, getlocal/setlocal, call and line hooks.
function describe(level)
  local i = getinfo(level + 1, "nSlu")
  return i.name, i.namewhat, i.what, i.short_src, i.linedefined, i.currentline, i.nups
end
function outer(a, b)
  local c = a + b
  return describe(1)
end
print(outer(1, 2))
print(describe(1))
local t = {m = function(self) return describe(1) end}
print(t:m())
local info = getinfo(print)
print(info.what, info.source, info.short_src)
print(getinfo(100))

-- locals at a point
function locals(x, y)
  local z = x * y
  local names = ""
  local i = 1
  while 1 do
    local n, v = getlocal(2, i)
    if not n then break end
    names = names .. n .. "=" .. tostring(v) .. " "
    i = i + 1
  end
  return names
end
function probe(p, q)
  local r = p .. q
  return locals(1, 2)
end
print(probe("a", "b"))
function changer()
  local v = "before"
  local set = function() setlocal(2, 1, "after") end
  set()
  return v
end
print(changer())

-- hooks record events; the hook is not re-entered
local log = {n = 0}
function traced(n) if n > 0 then return traced(n - 1) end return "done" end
setcallhook(function(event)
  local i = getinfo(2, "n")
  tinsert(%log, event .. ":" .. tostring(i and i.name))
end)
traced(2)
setcallhook(nil)
for i = 1, log.n do print(log[i]) end

local lines = {n = 0}
function stepped()
  local a = 1
  local b = 2
  return a + b
end
setlinehook(function(line) tinsert(%lines, line) end)
stepped()
setlinehook(nil)
local s = ""
for i = 1, lines.n do s = s .. lines[i] .. " " end
print(s)

-- a function given by value is named by the global that holds it
function byvalue() end
local anonymous = function() end
for _, f in {byvalue, anonymous, strlen} do
  local i = getinfo(f, "n")
  print(i.name, "[" .. i.namewhat .. "]")
end

-- the collector's calls of "gc" methods (here the one closing a dropped
-- file) are not reported to the hooks, which go on afterwards
local seen = {n = 0}
local name = tmpname()
function dropfile() openfile(%name, "w") end
setcallhook(function(event)
  local i = getinfo(2, "nS")
  if i.what == "C" then tinsert(%seen, event .. ":" .. tostring(i.name)) end
end)
dropfile()
collectgarbage()
dropfile()
for i = 1, 20000 do local t = {i} end  -- collections started by allocation
strlen("after")
setcallhook(nil)
remove(name)
for i = 1, seen.n do print(seen[i]) end
