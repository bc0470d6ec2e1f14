-- String library: each function, patterns, format, errors.
function try(f, ...)
  local box = {}
  local r = call(f, arg, "x", function(m) %box.m = m end)
  return box.m
end
function show(...)
  local s = ""
  for i = 1, arg.n do s = s .. (i > 1 and "," or "") .. tostring(arg[i]) end
  return s
end

print(strlen(""), strlen("abc"), strlen("a\0b"), strlen(12))
print(strsub("hello", 2), strsub("hello", 2, 3), strsub("hello", -3), strsub("hello", -3, -2),
      strsub("hello", 0), strsub("hello", 4, 2), strsub("hello", 10), strsub("hello", -100, 100))
print(strupper("abc XyZ 1"), strlower("ABC xYz 1"), strrep("ab", 3), strrep("x", 0), strrep("", 5))
print(strbyte("A"), strbyte("abc", 2), strbyte("abc", -1), strchar(72, 105), strchar())

-- strfind: plain, pattern, init, anchors, captures
print(show(strfind("hello world", "o")))
print(show(strfind("hello world", "o", 6)))
print(show(strfind("hello world", "o", -3)))
print(show(strfind("a.b", ".", 1, 1)))
-- any fourth argument, nil too, makes the search plain
print(show(strfind("a.b", ".", 1, nil)), show(strfind("a.b", ".", 1)), show(strfind("a+b", "+")))
print(show(strfind("hello", "xyz")))
print(show(strfind("", "")))
print(show(strfind("abc", "", 10 - 6)))

-- a table of patterns: subject, pattern, expected strfind results
local cases = {
  {"hello world", "(%w+) (%w+)"},
  {"  trim  ", "^%s*(.-)%s*$"},
  {"key = value", "(%w+)%s*=%s*(%w+)"},
  {"abc123def", "%d+"},
  {"abc123def", "%a+$"},
  {"abc", "^b"},
  {"abc", "c$"},
  {"a+b", "a%+b"},
  {"[x]", "%[(.)%]"},
  {"THE (quick) fox", "%((%a+)%)"},
  {"f(a(b)c)d", "%b()"},
  {"aaa", "a-b"},
  {"aaab", "a-b"},
  {"aaa", "a*"},
  {"aaa", "a?a?a?a?"},
  {"x = 10", "()=()"},
  {"hello hello", "(h%a+) %1"},
  {"abc", "[a-b]+"},
  {"abc", "[^a]+"},
  {"a1_b", "[%w_]+"},
  {"a]b", "[]]"},
  {"a-b", "[a-]+"},
  {"\0x\0", "%z"},
  {"UPPER lower", "%u+"},
  {"UPPER lower", "%l+"},
  {"tab\there", "%c"},
  {"p.u,n!", "%p+"},
  {"0x1F", "%x+$"},
  {"   ", "%S"},
  {"dot.", "%.$"},
  {"a^b", "[a^]+"},
  {"x%y", "[%%]"},
  {"-", "[-]"},
  {"a", "[a-]"},
  {"]", "[^]]"},
  {"abc", "[c-a]+"},
  {"ab\0cd", "c"},
  {"abc", "a\0x"},
  {"x^y", "x^"},
  {"a$b", "a$b"},
  {"end$", "$"},
  {"", "a*"},
  {"abc", ".-c"},
  {"abab", "(ab)%1"},
}
for i = 1, getn(cases) do
  local c = cases[i]
  print(c[2], show(strfind(c[1], c[2])))
end

-- gsub: string and function replacements, %1..%9, count limit. A function
-- gets the captures only (none when the pattern has none); `%0', a missing
-- capture and a table are refused; a final `%' adds a zero byte.
print(gsub("hello world", "o", "0"))
print(gsub("hello world", "o", "0", 1))
print(gsub("hello world", "(%w+)", "<%1>"))
print(gsub("hello", "", "-"))
print(try(gsub, "abc", "%w", "%0%0"), try(gsub, "abc", "%w", "%1"), try(gsub, "abc", "(%w)", "%2"))
print(gsub("abc", "%w", "%%"))
print(strlen(gsub("ab", "%w", "x%")), strbyte(gsub("a", "a", "x%"), 2))
print(try(gsub, "$name is $age", "%$(%w+)", {name = "Bob", age = 42}))
print(gsub("a=b c=d", "(%w)=(%w)", function(...) return arg.n .. arg[1] .. arg[2] end))
print(gsub("a b", "%a", function(...) return "<" .. arg.n .. ">" end))
print(gsub("a b", "()", function(...) return arg.n .. "[" .. arg[1] .. "]" end))
print(gsub("1 2 3", "(%d)", function(d) return d * 2 end))
print(gsub("a b c", "(%a)", function(x) if x == "b" then return nil end return strupper(x) end))
print(gsub("a b", "%a", function() return 5 end), gsub("a b", "%a", function() return {} end))
print(gsub("x=1, y=2", "(%w+)=(%w+)", "%2=%1"))
print(gsub("abc", "^.", "X"))
print(gsub("abc", "", "X", 2), gsub("abc", "b", "X", 0))
print(gsub("one two", "(%w+)", function(w) return strlen(w) end))

-- format against C's printf
print(format("%d|%5d|%-5d|%05d|%+d", 42, 42, 42, 42, 42))
print(format("%x|%X|%o|%c|%u", 255, 255, 8, 65, 3))
print(format("%.3f|%10.2f|%e|%g|%g", 3.14159, 2.5, 12345.678, 0.0001, 1e20))
print(format("%s|%10s|%-10s|%.2s", "str", "right", "left", "trunc"))
print(format("%q", "quote\"back\\slash\nnew\0zero"))
print(format("%%|%s", 12), format("no args"), format("%d", "10"))
print(format("%s", strrep("long", 50)) == strrep("long", 50))
-- `%n$' picks an argument and the next item goes on after it
print(format("%2$s %1$s", "a", "b"), format("%1$s %s", "a", "b"), format("%s %1$s", "a", "b"))
print(format("%2$d %1$5.2f", 3.14159, 42), format("%0$s", 1), try(format, "%3$s", "a", "b"))
-- a precision cuts a string of any length; a zero byte ends the format and
-- a formatted string; flags may repeat
print(format("%.3s|%5.2s|%-5.2s|%.20s|%.s", "abcdef", "abcdef", "abcdef", "abc", "abc"))
print(format("%.99s", strrep("x", 150)) == strrep("x", 99), format("%5s", strrep("x", 120)) == strrep("x", 120))
print(format("%-+ #0-d|%s|%4s|", 1, "a\0b", "a\0b"), strlen(format("abc\0def %s", "x")))
-- numbers are converted to 32-bit integers
print(format("%d|%d|%x|%x|%u|%c", 3e9, -3e9, 3e9, 2^32 + 5, -1, 256 + 65))

-- errors
print(try(strsub))
print(try(strlen, {}))
print(try(strbyte, "abc", 10))
print(try(strchar, 256))
print(try(strfind, "a", "(", 1))
print(try(strfind, "a", "%", 1))
print(try(strfind, "a", "[a", 1))
print(try(strfind, "a", "(()", 1))
print(try(strfind, "a", "%1", 1))
print(try(gsub, "a", "a", nil))
-- an optional argument given as nil is refused
print(try(strsub, "hello", 2, nil), try(strfind, "abc", "b", nil), try(strrep, "x", nil))
print(try(strbyte, "A", nil), try(tonumber, "10", nil), try(format, "%s %s", 1))
print(try(format, "%d", "x"))
print(try(format, "%y", 1))
print(try(format, "%123d", 1))
print(try(strfind, strrep("a", 300), strrep("a?", 300) .. strrep("a", 300)))

-- out-of-range numbers as integer arguments are clamped, not undefined
print(strsub("abc", 1e300) == "", strsub("abc", -1e300, 0/0) == "", strrep("x", 0/0) == "", format("%x", -1))
