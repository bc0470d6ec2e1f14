-- Limits: hostile or huge inputs end in clean errors, never in a crash or
-- in work and memory out of proportion to the input.
function compile(src)
  _ERRORMESSAGE = function(m) msg = m end
  msg = nil
  local r = dostring(src)
  _ERRORMESSAGE = nil
  return r, msg and strsub(msg, 1, (strfind(msg, ";") or 0) - 1)
end
function chain(head, piece, n, tail)
  local parts = {head}
  for i = 1, n do parts[i + 1] = piece end
  parts[n + 2] = tail
  return concatall(parts)
end
function concatall(t)
  -- pairwise, so building the text itself stays shallow
  local n = getn(t)
  while n > 1 do
    local j = 1
    for i = 1, n, 2 do t[j] = t[i] .. (t[i + 1] or "") j = j + 1 end
    for i = j, n do t[i] = nil end
    n = j - 1
  end
  return t[1]
end

-- long left-leaning chains are refused before they can exhaust the stack
t = {} t.t = t
function f() return f end
a = 1
print("sum", compile(chain("return 0", " + 1", 100000, "")))
print("and", compile(chain("return a", " and a", 100000, "")))
print("index", compile(chain("return t", ".t", 100000, "")))
print("call", compile(chain("return f", "()", 100000, "")))
print("index 500", compile(chain("return t", ".t", 500, "")) == t)
print("short", compile(chain("return 0", " + 1", 900, "")))

-- nesting: 250 stack slots per function
print("braces 249", compile(chain("x = ", "{", 249, "1" .. strrep("}", 249) .. " return 1")))
print("braces 250", compile(chain("x = ", "{", 250, "1" .. strrep("}", 250))))
print("concat 250", compile("return " .. strrep("'a' .. ", 249) .. "'a'") == strrep("a", 250))
print("concat 251", compile("return " .. strrep("'a' .. ", 250) .. "'a'"))
print("parens 400", compile("return " .. strrep("(", 400) .. "1" .. strrep(")", 400)))
print("parens 600", compile("return " .. strrep("(", 600) .. "1" .. strrep(")", 600)))

-- counts taken from a table's n
print("getn", getn({n = -5}), getn({n = -5.5}), getn({n = 3.7}), getn({n = 2^40}), getn({n = 0/0}))
print("call", call(call, {print, {n = 2^31 - 1}}, "x", function(m) print("error:", m) end))
print("call", call(call, {print, {n = 1e6}}, "x", function(m) print("error:", m) end))
local t = {n = -3}
tinsert(t, 5)
print("tinsert", t.n, t[-2])
t = {n = -3}
print("tremove", tremove(t), t.n)
t = {n = 2^31 - 1, [2^31 - 1] = "a", [5] = "b", [6] = "c"}
tinsert(t, 2^31 - 1, "x")
print("tinsert", t.n, t[2^31 - 1], t[2^31], t[5], t[6])
t = {n = 2^31 - 2, [2^31 - 2] = "a", [5] = "b", [7] = "c"}
tinsert(t, 5, "x")
print("tinsert", t.n, t[2^31 - 2], t[2^31 - 1], t[5], t[6], t[7], t[8])
t = {n = 2^31 - 2, [2^31 - 2] = "a", [5] = "b", [7] = "c"}
print("tremove", tremove(t, 5), t.n, t[2^31 - 2], t[2^31 - 3], t[4], t[5], t[6], t[7])
t = {"a", "b", "c"}
tinsert(t, 2, "x")
print("tinsert", t[1], t[2], t[3], t[4], t.n)
print("tremove", tremove(t, 1), t[1], t[2], t[3], t[4], t.n)

-- a count far beyond the file reads what is there
local name = tmpname()
writeto(name) write("abcd") writeto()
local h = openfile(name, "r")
print("read", read(h, 2^31))
seek(h, "set", 0)
print("read", read(h, 1e300))
print("read", call(read, {h, -1}, "x", function(m) print("error:", m) end))
closefile(h)
remove(name)
