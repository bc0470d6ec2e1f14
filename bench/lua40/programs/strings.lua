local total = 0
for r = 1, 200 do
  local s = ""
  for i = 1, 300 do s = s .. "ab" .. i end
  total = total + 1
end
local parts = {}
for i = 1, 100000 do parts[i] = "item" .. i end
local acc = 0
for i = 1, 100000 do if parts[i] == "item" .. i then acc = acc + 1 end end
print(total, acc)
