-- The start of the interpreter: a program that does next to nothing.
local x = 1
