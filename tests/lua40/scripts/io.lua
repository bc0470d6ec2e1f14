-- IO library round trips in a temporary file.
local name = tmpname()
print("tmpname", type(name), strlen(name) > 0)

-- writeto / write / readfrom / read formats
print(writeto(name) ~= nil)
write("line one\n", 42, " ", 3.5, "\n", "word1  word2\n", "tail")
writeto()
print(readfrom(name) ~= nil)
print(read())
print(read("*n", "*n"))
print(read("*l"))
print(read("*w"), read("*w"))
print(read(2), read("*a"))
print(read("*l"), read("*a") == "", read(1))
readfrom()

-- openfile / explicit handles / seek / closefile
local f = openfile(name, "r")
print(tag(f) == tag(_STDIN), read(f, 4))
print(seek(f, "set", 5), read(f, 3))
print(seek(f, "end"), seek(f, "cur", -4), read(f, "*a"))
print(closefile(f))
print(call(read, {f}, "x", function(m) print("error:", m) end))

-- appendto keeps the content
appendto(name)
write("\nmore")
writeto()
local g = openfile(name, "r")
local all = read(g, "*a")
closefile(g)
print(strlen(all), strsub(all, -4))

-- failures give nil and a message
print(readfrom("/nonexistent/dir/file") == nil)
local h, msg = openfile("/nonexistent/dir/file", "r")
print(h, type(msg))
print(call(openfile, {name, "z"}, "x", function(m) print("error:", m) end))

-- rename and remove
local other = name .. ".renamed"
print(rename(name, other), remove(name), remove(other))

-- Windows-style names reach the same file: backslashes, any letter case
local mixed = name .. "_Case.lua"
writeto(mixed) write("return 42") writeto()
print(dofile((gsub(strupper(mixed), "/", "\\"))))
print(remove((gsub(mixed, "/", "\\"))), readfrom(mixed) == nil)

-- environment, time
print(type(getenv("HOME")), getenv("NO_SUCH_VARIABLE_FOR_LUA40"))
print(type(clock()), type(date()), strlen(date("%Y")) == 4)
print(_INPUT == _STDIN, _OUTPUT == _STDOUT, execute)
