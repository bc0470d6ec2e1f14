-- Constructors, indexing, table for, numeric for, next, getn
local t = {10, 20, 30; a = 1, b = 2}
print(t[1], t[2], t[3], t.a, t["b"], t[4])
local u = {x = 1, y = 2; "p", "q"}
print(u[1], u[2], u.x, u.y)
local w = {5; [2 + 1] = "three", ["k" .. "ey"] = "v"}
print(w[1], w[3], w.key)
local e = {}
print(e[1], next(e))
local trailing = {1, 2, 3,}
print(getn(trailing))
local nested = {{1, 2}, {3, {4}}}
print(nested[2][2][1])

-- numeric for: the control variable is local, step may be negative
for i = 3, 1, -1 do write = i end
print(write)
local s = ""
for i = 1, 2, 0.5 do s = s .. i .. " " end
print(s)
for i = 1, 0 do print("never") end
-- changing the control variable changes the iteration
s = ""
for i = 1, 10 do s = s .. i; i = i + 2 end
print(s)
-- the limit is evaluated once
local lim = 3
s = ""
for i = 1, lim do lim = 10; s = s .. i end
print(s)

-- table for over mixed keys: visit every pair once
local mixed = {1, 2, 3; x = "a", y = "b", [10] = "ten", [1.5] = "half"}
local keys = {}
local n = 0
for k, v in mixed do n = n + 1; keys[n] = tostring(k) .. "=" .. tostring(v) end
sort(keys)
for i = 1, n do print(keys[i]) end
-- assigning existing fields (even to nil) during traversal is allowed
local m = {a = 1, b = 2, c = 3, d = 4}
local seen = 0
for k, v in m do seen = seen + 1; m[k] = nil end
print(seen, next(m))
-- break inside table for
local c = 0
for k, v in {1, 2, 3, 4} do c = c + 1; if c == 2 then break end end
print(c)

-- next traversal by hand
local nt = {5, 6; z = 7}
local k, v = next(nt, nil)
local total = 0
while k do total = total + v; k, v = next(nt, k) end
print(total)

-- getn: field n wins, else the highest numeric key
print(getn({1, 2, 3}), getn({1; n = 7}), getn({[5] = 1}), getn({}))

-- numeric keys: 1 and 1.0 are one key; float keys stay apart
local nk = {}
nk[1] = "a"; nk[1.0] = "b"; nk[1.5] = "c"; nk["1"] = "d"
print(nk[1], nk[1.5], nk["1"])

-- growing and shrinking
local big = {}
for i = 1, 1000 do big[i] = i end
for i = 1, 1000, 2 do big[i] = nil end
local sum = 0
for k, v in big do sum = sum + v end
print(sum)

-- tables as keys
local k1, k2 = {}, {}
local tk = {[k1] = 1, [k2] = 2}
print(tk[k1], tk[k2], tk[{}])

-- tinsert / tremove keep n
local l = {}
tinsert(l, "a"); tinsert(l, "c"); tinsert(l, 2, "b")
print(l[1], l[2], l[3], l.n)
print(tremove(l, 1), tremove(l), l[1], l.n)

-- traversal order: keys sit where 4.0's hash and insertion order put them,
-- so a script printing a table or taking its first key sees 4.0's order
function keys(t)
  local s = ""
  for k, v in t do s = s .. tostring(k) .. " " end
  return s
end
print(keys({a = 1, b = 2, c = 3, d = 4, e = 5}))
print(keys({x = 1, y = 2, z = 3}))
local order = {}
for i = 1, 20 do order["k" .. i] = i end
print(keys(order))
print(keys({1, 2, 3, 4, 5; a = 1}))
print(keys({[-1] = 1, [0] = 2, [1.5] = 3, [7] = 4}))
local grow = {}
grow.alpha = 1; grow.beta = 2; grow.gamma = 3; grow.delta = 4; grow.epsilon = 5
print(keys(grow))
local shrink = {}
shrink.a = 1; shrink.b = 2; shrink.c = 3; shrink.a = nil; shrink.e = 5; shrink.f = 6
print(keys(shrink))
local neg = {}
neg[2.5] = 1; neg[-2.5] = 2; neg[-0.5] = 3; neg[1e10] = 4; neg[-1e10] = 5
print(keys(neg))
-- a constructor stores its items in batches, each last item first
local wide = {}
for i = 1, 20 do wide[i] = "f" .. i end
local rec = dostring("return {" .. gsub(strrep("x", 20), "x", function() %wide.n = (%wide.n or 0) + 1 return "f" .. %wide.n .. " = 1, " end) .. "}")
print(keys(rec))
print(next({}), next({n = 1}))

-- a nil key is refused for reads too
function refused(f)
  local box = {}
  call(f, {}, "x", function(m) %box.m = m end)
  return box.m
end
print(refused(function() local t = {} return t[nil] end), refused(function() return rawgettable({}, nil) end))

-- a repeated record key keeps the first value within a batch of 31 record
-- items; a later batch overwrites it
function repeated(before, between)
  local s = "return {"
  for i = 1, before do s = s .. "p" .. i .. " = 1, " end
  s = s .. "k = 'first', "
  for i = 1, between do s = s .. "f" .. i .. " = 1, " end
  return dostring(s .. "k = 'second'}").k
end
local dup = {a = 1, b = 2, a = 3}
print(dup.a, repeated(0, 0), repeated(0, 29), repeated(0, 30))
print(repeated(30, 0), repeated(35, 25), repeated(35, 26), repeated(60, 0), repeated(65, 26))
local sections = {[1] = "record"; "list"}
local sections2 = {"list"; [1] = "record"}
print(sections[1], sections2[1])

-- a NaN key is stored but never found again: a loop cannot go past it
local nan = {}
nan[0/0] = 1
nan[0/0] = 2
local nk, nv = next(nan)
print(nan[0/0], nk == nk, refused(function() for k, v in %nan do end end))

-- a loop goes on from its key variable as the body left it
local steps = 0
for k, v in {10, 20, 30, 40} do steps = steps + 1 if k == 1 then k = 3 end end
print(steps, refused(function() for k, v in {a = 1} do k = "zz" end end))

-- a constructor evaluated again gives its tables the same layout (and so
-- order) as the first time, whatever its values are: nil, calls that make
-- the same tables or collect, errors; keys added later land the same way
function shapes(i, deep)
  local inner = deep and shapes(i + 1) or nil
  return {
    {x = i, y = nil, z = i * 2},
    {1, 2, 3; a = i, b = inner},
    {["a b"] = 1, [7] = 2, [1.5] = i, k1 = 3, k2 = 4, k3 = 5, k4 = 6, k5 = 7},
    {alpha = 1, beta = collectgarbage(), gamma = "g" .. i, delta = {i}, epsilon = i},
    {n = i, [1] = "one", [2] = "two"},
  }
end
function failing(fail) return {a = 1, b = fail and nil + 1 or 2, c = 3} end
for i = 1, 4 do
  local s = shapes(i, i == 2)
  local line = ""
  for j = 1, 5 do line = line .. "[" .. keys(s[j]) .. "]" end
  print(line, s[1].z, s[2].a, s[2].b and keys(s[2].b[3]), s[4].gamma, s[4].delta[1], s[5].n)
  s[1].w = 1; s[1].v = 2; s[1].u = 3; s[1].t = 4
  print(keys(s[1]), keys(failing()), refused(function() return failing(1) end) ~= nil)
end
