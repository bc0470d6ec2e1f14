local t = {}
local n = 2000000
for i = 1, n do t[i] = i * 3 end
local sum = 0
for r = 1, 5 do
  for i = 1, n do sum = sum + t[i] end
end
local h = {}
for i = 1, 200000 do h["k" .. i] = i end
local hs = 0
for i = 1, 200000 do hs = hs + h["k" .. i] end
print(sum, hs)
