-- Coercions and number formatting
print(tostring(1e15), tostring(1e16), tostring(0.1), tostring(-0.5), 1/3)
print(10 / 2, 3, 1e300 * 1e10, -1e300 * 1e10)
print(100000000000000, 123456789012, 0.1 + 0.2, 5e-324 > 0)
print("10" + 1, "0x10" == nil, "3" * "4", " 5 " + 0, "1e2" * 1)
print(10 .. "", 1.5 .. "|")
print(tonumber("  12  "), tonumber("1e1"), tonumber("abc"), tonumber("12a"), tonumber(""))
print(tonumber("ff", 16), tonumber("777", 8), tonumber("zz", 36), tonumber("8", 8), tonumber("1", 99 - 98 + 1))
print(type(1), type("1"), type({}), type(print), type(nil), type(type))
print("1" == 1, 1 == 1.0, "a" == "a", {} == {})
local ok = call(function() return "a" + 1 end, {}, "x", function() end)
print("string arithmetic", ok)
print(tostring(nil), tostring("s"), strsub == nil)
print(2 < 10, "2" < "10", "" < "a", "a" < "ab", "\0a" > "\0")
-- Integral numbers around the point where "%.16g" stops writing plain digits,
-- and negative zero, as text and in concatenation.
local zero = 0
print(-zero, 1e15, 1e15 - 1, -(1e15 - 1), 1e16, 2^53, 123456789012345, -7, 0.5, -2.25)
print("k" .. -zero, "k" .. (1e15 - 1), "k" .. 1e15, -(2^31) .. "", tostring(4294967296))
