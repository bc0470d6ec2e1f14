-- The random walker over the script API (Lua 4.0), run inside the real
-- program on a copy of the sample. The test puts this file at the end of the
-- copy's Scp\Global.scp, after a header that sets:
--   WALKER_SEED       the seed of the walk
--   WALKER_FUNCTIONS  every function the program registers, by name
--   WALKER_LATER      functions registered later in play (with a database)
--   WALKER_EXCLUDED   names of functions and paths never taken, as keys
--   WALKER_CALLS      calls a frame
-- and every other script file of the copy ends with WalkerHook(<its table>),
-- which steps the walk from the table's Update: whatever screen, level or
-- interface runs, one of them is updated each frame.
--
-- Each frame the walk calls functions chosen from the registration, each
-- round of the list in a new order so that every one is called, with
-- arguments drawn from what exists (names of the sample's levels, decors,
-- scenes, views, items, sounds, files, screens, and every name and handle
-- the calls handed back), from what does not, and from nil, wrong types,
-- empty and huge strings, negative and huge numbers; and between them it
-- takes a path of play (a level, a decor, a scene, a screen, the media
-- viewer, a message box, the workshop, the notebook, a save, a load, a new
-- game). Every call is logged before it runs, "Walk <seed> #<call>
-- f<frame>: Name(arguments)", so the log of a failed run names the sequence.
-- Global.scp runs again at each new game: the walk keeps its state.

-- A game script never ends the program: the walk replaces the quit (and
-- keeps it for the sweep's end).
if not WALKER_QUIT then WALKER_QUIT = ExitGame end
ExitGame = function()
  Log("Walker: the game asked to quit; the walk goes on.\n")
  return 0
end

if not WALKER then
  WALKER = { state = mod(WALKER_SEED, 2147483646) + 1, frame = 0, count = 0, busy = nil, lastTime = -1,
             order = {}, next = 1, errors = 0, shapes = {}, names = {}, handles = { 0, 1, 2, -1 }, scripts = {} }

  -- What exists in the sample.
  WALKER.strings = {
    "House", "Tower", "Ground", "Top", "Hall", "Study", "Room3D", "North", "South", "TowerDoor", "Ahead", "Back",
    "View", "Pano", "DoorStudy", "Portrait", "Clock", "NotesBoard", "DoorRoom3D", "SignRoom3D", "DoorHall",
    "DoorTower", "TowerSign", "Rope", "Sheet", "Notes", "Plan", "Piece", "Recipe", "Bird", "Lantern", "Key",
    "Window", "Sky", "Stars", "MusicBox", "Room3DDoor", "Room3DLamp", "HallDoor", "StudyDoor", "Ground",
    "Lvl\\House.lvl", "Lvl\\Tower.lvl", "Scp\\Hall.scp", "Scp\\Portrait.scp", "Scp\\GreatClock.scp",
    "Scp\\Interface\\Strip.scp", "Scp\\MainShow.scp", "Scp\\SampleGallery.scp", "Spr\\Cursor.spr",
    "Spr\\CursorGo.spr", "Spr\\O_Corde.spr", "Spr\\O_Plan.spr", "Spr\\Strip.spr", "Pic\\Menu.jpg",
    "Video\\Midnight.hnm", "Video\\Midnight.srt", "db\\Ground.db", "Ground", "Menus", "Credits", "Avatar",
    "Logos", "Atelier", "Comics", "MsgBox", "Galerie", "CordeUsee", "Corde", "CordeCourte",
    "FeuilletPuzzleAstro", "ToolLoupe", "ToolCiseaux", "NotesMoine", "MorceauDePlan", "RecetteCremeTeintee",
    "CleTour", "Profile1", "Profile2", "OpenInventory", "CloseBooks", "ChangeJournalPage", "WhoHasToTalk",
    "SendLeftClick", "StopDial", "MultipleChoiceArea", "DialManager", "R=255 G=0 B=0 A=128",
    -- The run-time items the game makes for itself.
    "JPG_AtelierFOND", "JPG_CanonFOND", "InHandFondHold", "InHandFondTake", "TakenFondHold", "TakenFondTake",
    "MouseLink",
  }
  -- What does not exist, and strings of the wrong kind.
  WALKER.strange = { "", "NoSuchThing", "Spr\\Missing.spr", "Lvl\\Missing.lvl", "..\\..\\x", "\\", "%s%s%n",
                     strrep("W", 300), strrep("Huge", 20000) }
  WALKER.numbers = { 0, 1, -1, 2, 3, 7, 0.5, -0.5, 100, 255, 1024, 65535, 2147483647, -2147483648, 4294967295,
                     2147483648, 2147483649, -2147483647, -2147483649, 1e9, -1e9, 1e300, -1e300, 1e309, -1e309,
                     1e309 - 1e309 }
end

-- 0 .. n - 1, from the walk's own generator (the game's Random is one of
-- the functions walked, and its seed with it).
function WalkerRandom(n)
  WALKER.state = mod(WALKER.state * 16807, 2147483647)
  return mod(WALKER.state, n)
end

function WalkerPick(list) return list[WalkerRandom(getn(list)) + 1] end

-- A value to pass: mostly of the kind the shape asks ("s", "n"), or any.
function WalkerValue(kind)
  local r = WalkerRandom(20)
  if kind == "s" and r < 14 then
    if r < 5 and getn(WALKER.names) > 0 then return WalkerPick(WALKER.names) end
    if r < 11 then return WalkerPick(WALKER.strings) end
    return WalkerPick(WALKER.strange)
  end
  if kind == "n" and r < 14 then
    if r < 4 then return WalkerPick(WALKER.handles) end
    if r < 9 then return WalkerRandom(12) end
    if r < 11 then return WalkerRandom(1000) / 1000 end
    return WalkerPick(WALKER.numbers)
  end
  if kind == "u" and r < 14 then return WalkerPick(WALKER.handles) end
  r = WalkerRandom(12)
  if r == 0 then return nil end
  if r == 1 then return {} end
  if r == 2 then return WalkerRandom end
  if r < 5 then return WalkerPick(WALKER.handles) end
  if r < 8 then return WalkerPick(WALKER.numbers) end
  if r < 10 then return WalkerPick(WALKER.strings) end
  return WalkerPick(WALKER.strange)
end

-- The kind of a value, as a shape records it.
function WalkerKind(value)
  local t = type(value)
  if t == "string" then return "s" end
  if t == "number" then return "n" end
  if t == "userdata" then return "u" end
  return "x"
end

function WalkerText(value)
  local t = type(value)
  if t == "string" then
    if strlen(value) > 40 then return format("<%d characters>", strlen(value)) end
    return format("%q", value)
  end
  if t == "number" then return format("%.17g", value) end
  if t == "nil" then return "nil" end
  if t == "userdata" then return "<handle>" end
  return "<" .. t .. ">"
end

-- Results handed back become names and handles for later calls.
function WalkerKeep(value)
  local t = type(value)
  if t == "string" and strlen(value) < 200 then
    if getn(WALKER.names) < 200 then tinsert(WALKER.names, value) else WALKER.names[WalkerRandom(200) + 1] = value end
  elseif t == "userdata" or (t == "number" and value ~= 0 and value ~= -1) then
    if getn(WALKER.handles) < 100 then tinsert(WALKER.handles, value)
    else WALKER.handles[WalkerRandom(96) + 5] = value end
  end
end

function WalkerQuiet(message) WALKER.errors = WALKER.errors + 1 end

-- One call, logged before it runs; a Lua error stays inside it.
function WalkerCall(name, args)
  if WALKER_EXCLUDED[name] then return nil end
  local f = getglobal(name)
  if type(f) ~= "function" then return nil end
  WALKER.count = WALKER.count + 1
  local text = ""
  for i = 1, getn(args) do
    if i > 1 then text = text .. ", " end
    text = text .. WalkerText(args[i])
  end
  Log(format("Walk %d #%d f%d: %s(%s)\n", WALKER_SEED, WALKER.count, WALKER.frame, name, text))
  local errors = WALKER.errors
  local results = { call(f, args, "x", WalkerQuiet) }
  -- Frames skipped are drawn but not presented, as many as the script
  -- asks: tens of thousands would leave the run without a frame for as
  -- long as the test waits before it calls the program hung.
  if name == "SkipFlips" then
    local n = tonumber(args[1])
    if not n or not (n >= 0 and n <= 100) then SkipFlips(0) end
  end
  if WALKER.errors ~= errors then return nil end
  -- It ran: its shape is kept, so later calls reach past its argument check.
  local shape = ""
  for i = 1, getn(args) do shape = shape .. WalkerKind(args[i]) end
  WALKER.shapes[name] = shape
  for i = 1, getn(results) do WalkerKeep(results[i]) end
  return results[1]
end

-- Random arguments for a function: its last working shape half the time.
function WalkerArguments(name)
  local args = { n = 0 }
  local shape = WALKER.shapes[name]
  if shape and WalkerRandom(2) == 0 then
    for i = 1, strlen(shape) do args[i] = WalkerValue(strsub(shape, i, i)) end
    args.n = strlen(shape)
    return args
  end
  local count = WalkerRandom(6)
  for i = 1, count do
    local kinds = { "s", "n", "x" }
    args[i] = WalkerValue(WalkerPick(kinds))
  end
  args.n = count
  return args
end

-- The next function of the round; a new round in a new order.
function WalkerNextFunction()
  if WALKER.next > getn(WALKER.order) then
    local order = {}
    for i = 1, getn(WALKER_FUNCTIONS) do order[i] = WALKER_FUNCTIONS[i] end
    for i = 1, getn(WALKER_LATER) do tinsert(order, WALKER_LATER[i]) end
    for i = getn(order), 2, -1 do
      local j = WalkerRandom(i) + 1
      order[i], order[j] = order[j], order[i]
    end
    WALKER.order, WALKER.next = order, 1
  end
  local name = WALKER.order[WALKER.next]
  WALKER.next = WALKER.next + 1
  return name
end

-- The paths of play, each a few calls with arguments that work.
WALKER_PLACES = {
  { "Lvl\\House.lvl", "House", "Ground", "Hall", "North" }, { "Lvl\\House.lvl", "House", "Ground", "Hall", "South" },
  { "Lvl\\House.lvl", "House", "Ground", "Study", "TowerDoor" }, { "Lvl\\House.lvl", "House", "Ground", "Room3D", "View" },
  { "Lvl\\Tower.lvl", "Tower", "Top", "Tower", "Ahead" },
}
WALKER_SCREENS = { "Menus", "Credits", "Atelier", "Comics", "Galerie", "Logos", "Avatar", "MsgBox" }
-- The scene items of the sample, of every kind: panoramas, the fixed 3D
-- view and its 3D item, sprite worlds, zones and views.
WALKER_SCENE_ITEMS = { "Pano", "View", "MusicBox", "Bird", "Lantern", "Window", "Stars", "DoorStudy", "Ahead", "Sky",
                       "Portrait", "Clock", "NotesBoard", "DoorHall", "North", "Rope", "Plan", "DoorRoom3D" }

-- A scene item, now and then one of the names the calls handed back.
function WalkerSceneItem()
  if WalkerRandom(4) == 0 and getn(WALKER.names) > 0 then return WalkerPick(WALKER.names) end
  return WalkerPick(WALKER_SCENE_ITEMS)
end

-- A number for a size or a position: ordinary, or one of the extremes.
function WalkerSize()
  local r = WalkerRandom(4)
  if r == 0 then return WalkerPick(WALKER.numbers) end
  if r == 1 then return -WalkerRandom(1000) end
  return WalkerRandom(700)
end

-- What may become of a scene after one of its items went elsewhere: the
-- scene made again, cached, flushed, left, or its level destroyed.
function WalkerSceneAfter()
  local r = WalkerRandom(7)
  local level, decor, scene = GetCurLevelName(), GetCurDecorName(), GetCurSceneName()
  if r == 0 then WalkerCall("SetStateLevel", { level, decor, scene, "" })
  elseif r == 1 then WalkerCall("CacheScene", { scene }); WALKER_PATHS.scene()
  elseif r == 2 then WalkerCall("FlushScene", { scene })
  elseif r == 3 then WalkerCall("CacheScene", { scene })
  elseif r == 4 then WALKER_PATHS.level()
  elseif r == 5 then WalkerCall("DestroyLevel", { level })
  end
end

WALKER_PATHS = {
  level = function()
    local place = WalkerPick(WALKER_PLACES)
    WalkerCall("LoadLevel", { place[1] })
    WalkerCall("SetStateLevel", { place[2], place[3], place[4], place[5] })
  end,
  decor = function()
    local place = WalkerPick(WALKER_PLACES)
    WalkerCall("SetStateDecor", { place[3], place[4], place[5] })
  end,
  scene = function()
    local place = WalkerPick(WALKER_PLACES)
    WalkerCall("SetStateLevel", { place[2], place[3], place[4], place[5] })
  end,
  screen = function() WalkerCall("StartPuzzle", { WalkerPick(WALKER_SCREENS) }) end,
  close = function()
    local ways = { "StopPuzzle", "StopPuzzleIm", "PausePuzzle", "ResumePuzzle" }
    WalkerCall(WalkerPick(ways), {})
  end,
  viewer = function() WalkerCall("StartPuzzle", { WalkerPick({ "Credits", "Galerie", "Menus" }) }) end,
  msgbox = function()
    local r = WalkerRandom(3)
    if r == 0 then WalkerCall("ShowMessageHBox", { 0, nil, 190, 1, 1; n = 5 })
    elseif r == 1 then WalkerCall("ShowMessageTBox", { 0, nil, "Walker", 1, 1; n = 5 })
    else WalkerCall("CloseMessageBox", {}) end
  end,
  workshop = function()
    if WalkerRandom(2) == 0 then WalkerCall("SendCommandInterface", { "OpenInventory", "" })
    else WalkerCall("StartPuzzle", { "Atelier" }) end
  end,
  notebook = function()
    local r = WalkerRandom(3)
    if r == 0 then WalkerCall("SendCommandInterface", { "ChangeJournalPage", format("%d", WalkerRandom(14)) })
    elseif r == 1 then WalkerCall("SendCommandInterface", { "CloseBooks", "" })
    else
      WalkerCall("SetMousePos", { WalkerRandom(1000) / 1000, WalkerRandom(1000) / 1000 })
      WalkerCall("SendCommand", { "SendLeftClick", "" })
    end
  end,
  save = function()
    if WalkerRandom(2) == 0 then WalkerCall("SaveGameSav", { WalkerRandom(3), "Walk" }) else WalkerCall("QuickSaveSav", {}) end
  end,
  load = function()
    if WalkerRandom(2) == 0 then WalkerCall("RestaureGameSav", { WalkerRandom(3) }) else WalkerCall("QuickLoadSav", {}) end
  end,
  newgame = function() WalkerCall("ReInitGame", {}) end,
  -- A scene item hidden, dragged, held under the pressed button, put in the
  -- inventory, on a menu page or under the cursor; then its scene goes on,
  -- is made again, cached or left.
  hold = function()
    local item, r = WalkerSceneItem(), WalkerRandom(7)
    if r == 0 then WalkerCall("AddIgnoredItem", { item })
    elseif r == 1 then WalkerCall("SetDraggedItem", { item })
    elseif r == 2 then
      WalkerCall("SetDraggedItem", { item })
      WalkerCall("SetMousePos", { WalkerRandom(640), WalkerRandom(480) })
      WalkerCall("SendCommand", { "SendLeftClick", "" })
    elseif r == 3 then WalkerCall("AddInventoryItem", { item })
    elseif r == 4 then WalkerCall("AddItemMenu", { GetMenuPtr(), WalkerPick({ "Main", "NoSuchPage" }), item })
    elseif r == 5 then WalkerCall("SetCursor", { WalkerRandom(8), WalkerPick({ "Spr\\Cursor.spr", "Spr\\CursorGo.spr" }) })
    else
      local undo = { "RemoveIgnoredItem", "RemDraggedItem", "SupInventoryItem", "DestroyItemByName" }
      WalkerCall(WalkerPick(undo), { item })
      WalkerCall(WalkerPick({ "UndoDrag", "ResetIgnoredItemsList", "ReleaseCursor" }), {})
    end
    if WalkerRandom(2) == 0 then WalkerSceneAfter() end
  end,
  -- Screens stacked (the workshop, menus and boxes over it), and the
  -- display rebuilt under them.
  stack = function()
    if WalkerRandom(2) == 0 then WalkerCall("SendCommandInterface", { "OpenInventory", "" })
    else WalkerCall("StartPuzzle", { "Atelier" }) end
    for i = 0, WalkerRandom(3) do
      local r = WalkerRandom(4)
      if r == 0 then WalkerCall("ShowMessageTBox", { 0, nil, "Walker", 1, 1; n = 5 })
      elseif r == 1 then WalkerCall("DisplayMenu", { WalkerRandom(2) })
      else WalkerCall("StartPuzzle", { WalkerPick(WALKER_SCREENS) }) end
    end
    WALKER_PATHS.rebuild()
  end,
  rebuild = function()
    local args = {}
    for i = 1, 5 do
      if WalkerRandom(4) == 0 then args[i] = WalkerPick(WALKER.numbers) else args[i] = WalkerRandom(3) - 1 end
    end
    WalkerCall("GfxEngineUpdate", args)
  end,
  -- Items created at run time with sizes and places of every magnitude.
  sizes = function()
    local name, r = format("WalkSize%d", WalkerRandom(8)), WalkerRandom(6)
    local x, y, w, h = WalkerSize(), WalkerSize(), WalkerSize(), WalkerSize()
    if r == 0 then WalkerCall("CreateJpegItem", { name, "Pic\\Menu.jpg", x, y, w, h })
    elseif r == 1 then WalkerCall("CreateTgaItem", { name, "Pic\\Menu.jpg", x, y, w, h, WalkerRandom(256) })
    elseif r == 2 then WalkerCall("CreateSprItem", { name, "Spr\\Strip.spr", x, y, w, h })
    elseif r == 3 then WalkerCall("CreateButtonItem", { name, "Spr\\Strip.spr", x, y, w, h, WalkerSize(), WalkerSize(), 0, 1 })
    elseif r == 4 then
      WalkerCall("CreateTextItem", { name, x, y, w, h, WalkerSize(), 0, 0, 1, 1, "Walker", "" })
    else
      WalkerCall("CreateLinkTextItem", { name, "Walker", x, y, w, h, WalkerSize() })
    end
    WalkerKeep(name)
  end,
}
WALKER_PATH_NAMES = { "level", "decor", "scene", "screen", "close", "viewer", "msgbox", "workshop", "notebook",
                      "save", "load", "newgame", "hold", "hold", "stack", "rebuild", "sizes" }

-- Once a frame, from the first Update hook of the frame.
function WalkerStep()
  if WALKER.busy then return end
  local now = GetTime()
  if now == WALKER.lastTime then return end
  WALKER.busy, WALKER.lastTime = 1, now
  call(WalkerFrame, {}, "x", WalkerQuiet)
  WALKER.busy = nil
end

function WalkerFrame()
  WALKER.frame = WALKER.frame + 1
  if WALKER.frame == 1 then WalkerCheckRegistration() end
  if WALKER_SWEEP then return WalkerSweepFrame() end
  if WalkerRandom(6) == 0 then
    local path = WalkerPick(WALKER_PATH_NAMES)
    if not WALKER_EXCLUDED[path] then
      Log(format("Walk %d f%d: path %s\n", WALKER_SEED, WALKER.frame, path))
      call(WALKER_PATHS[path], {}, "x", WalkerQuiet)
    end
  end
  for i = 1, WALKER_CALLS do
    local name = WalkerNextFunction()
    WalkerCall(name, WalkerArguments(name))
  end
end

-- Every registered function is a global function of the state.
function WalkerCheckRegistration()
  local missing = ""
  for i = 1, getn(WALKER_FUNCTIONS) do
    if type(getglobal(WALKER_FUNCTIONS[i])) ~= "function" then missing = missing .. " " .. WALKER_FUNCTIONS[i] end
  end
  if missing == "" then missing = " none" end
  Log(format("Walker: seed %d, %d functions registered, missing:%s\n", WALKER_SEED, getn(WALKER_FUNCTIONS), missing))
end

-- Wraps a script table's Update so that it steps the walk, once per table.
function WalkerHook(name)
  local t = getglobal(name)
  if type(t) ~= "table" or t.walkerHooked then return end
  t.walkerHooked = 1
  t.walkerUpdate = t.Update
  t.Update = function(elapsed)
    local result = 1
    if %t.walkerUpdate then result = %t.walkerUpdate(elapsed) end
    -- The table's script object, for the functions that take one.
    if type(%t.this) == "userdata" and not WALKER.scripts[%t.this] then
      WALKER.scripts[%t.this] = 1
      WalkerKeep(%t.this)
    end
    WalkerStep()
    return result
  end
end

-- The sweep (WALKER_SWEEP set by the header to the count of places, 1 to
-- 3): instead of the random walk,
-- every registered function is called with the extremes of a number
-- (+-2^31, +-2^31 +- 1, +-1e300, +-infinity, NaN) in each numeric argument
-- (and in each component of a vector or rotation argument), with names
-- of the place's items, states and views in its string arguments, in each
-- place of WALKER_SWEEP_PLACES in turn. A function's argument kinds are
-- learnt from the binding's own report of the first argument that does not
-- fit ("argument #n is 'x'; 'y' expected").
WALKER_EXTREMES = { 2147483648, -2147483648, 2147483649, 2147483647, -2147483647, -2147483649, 1e300, -1e300,
                    1e309, -1e309, 1e309 - 1e309 }
WALKER_SWEEP_PLACES = {
  { place = { "Lvl\\Tower.lvl", "Tower", "Top", "Tower", "Ahead" }, script = "TOWER",
    names = { "Lantern", "Loop", "Bird", "NoSuchThing", "Window", "Ahead" } },
  { place = { "Lvl\\House.lvl", "House", "Ground", "Room3D", "View" }, script = "ROOM3D",
    names = { "MusicBox", "Closed", "View", "Open", "DoorHall", "NoSuchThing" } },
  { place = { "Lvl\\House.lvl", "House", "Ground", "Hall", "North" }, script = "HALL",
    names = { "Portrait", "Pano", "North", "Clock", "NoSuchThing", "Spr\\Cursor.spr" } },
}

function WalkerSweepError(message) WALKER.sweepError = message or "" end

-- The argument kinds of a function, as the binding names them ("number",
-- "string", "bool", "userdata", "CScript", "C3DVector" ...); nil when its
-- check never passes.
function WalkerShapeOf(name)
  local f = getglobal(name)
  local args, kinds = { n = 0 }, {}
  for attempt = 1, 10 do
    WALKER.sweepError = nil
    Log(format("Walk %d probe %s(%d arguments)\n", WALKER_SEED, name, args.n))
    call(f, args, "x", WalkerSweepError)
    if not WALKER.sweepError then return kinds end
    local _, _, at, given, expected = strfind(WALKER.sweepError, "argument #(%d+) is '([^']*)'; '([^']*)' expected")
    at = tonumber(at)
    if not at or expected == "no value" or (kinds[at] == expected and at <= args.n) then return nil end
    kinds[at] = expected
    args[at] = WalkerSweepValue(expected, 0, 1, {}, 0)
    if at > args.n then args.n = at end
  end
  return nil
end

-- A value of a kind: `number` in numbers and in vectors' components, the
-- fill-th name of the place (shifted by the string's position) in strings.
function WalkerSweepValue(kind, number, fill, names, position)
  if kind == "number" then return number end
  if kind == "bool" then return 1 end
  if kind == "string" then
    if getn(names) == 0 then return "NoSuchThing" end
    return names[mod(fill + position - 1, getn(names)) + 1]
  end
  if kind == "CScript" then return WALKER.sweepThis end
  if strfind(kind, "Vector") then return Vector3D:new(number, number, number) end
  if strfind(kind, "Quaternion") then
    local q = Quaternion3D:new()
    q.x, q.y, q.z, q.w = number, number, number, number
    return q
  end
  return nil
end

function WalkerSweepNumeric(kind)
  return kind == "number" or strfind(kind, "Vector") or strfind(kind, "Quaternion")
end

-- Every call of one function in the place: each numeric position at each
-- extreme, with every fill of the names; then (position 0) every numeric
-- position at once at each extreme, with two fills.
function WalkerSweepFunction(name, kinds, names)
  local f = getglobal(name)
  local count, numeric = 0, 0
  for i, kind in kinds do
    if i > count then count = i end
    if WalkerSweepNumeric(kind) then numeric = numeric + 1 end
  end
  for at = 1, count + 1 do
    local p = at
    if p > count then p = 0 end
    if (p == 0 and numeric > 1) or (kinds[p] and WalkerSweepNumeric(kinds[p])) then
      local fills = getn(names)
      if p == 0 then fills = min(fills, 2) end
      for e = 1, getn(WALKER_EXTREMES) do
        local extreme = WALKER_EXTREMES[e]
        Log(format("Walk %d f%d: %s argument %d = %s\n", WALKER_SEED, WALKER.frame, name, p, WalkerText(extreme)))
        for fill = 1, fills do
          local args, strings = { n = count }, 0
          for i = 1, count do
            local number = 0
            if i == p or p == 0 then number = extreme end
            if kinds[i] == "string" then strings = strings + 1 end
            if kinds[i] then args[i] = WalkerSweepValue(kinds[i], number, fill, names, strings) end
          end
          WALKER.count = WALKER.count + 1
          call(f, args, "x", WalkerQuiet)
        end
      end
    end
  end
end

-- One function a frame; a place is entered again whenever a call left it.
function WalkerSweepFrame()
  local s = WALKER.sweep
  if not s then
    s = { place = 1, next = 1, shapes = {}, swept = 0 }
    WALKER.sweep = s
    for i = 1, getn(WALKER_FUNCTIONS) do
      local name = WALKER_FUNCTIONS[i]
      if not WALKER_EXCLUDED[name] and type(getglobal(name)) == "function" then s.shapes[name] = WalkerShapeOf(name) end
    end
  end
  local here = WALKER_SWEEP_PLACES[s.place]
  if s.place > WALKER_SWEEP then here = nil end
  if not here then
    if not s.done then
      s.done = 1
      Log(format("Walker: sweep done, %d functions in %d places, %d calls\n", s.swept, s.place - 1, WALKER.count))
      WALKER_QUIT()
    end
    return
  end
  if GetCurSceneName() ~= here.place[4] or GetPuzzle() ~= "" then
    call(StopPuzzleIm, {}, "x", WalkerQuiet)
    call(CloseMessageBox, {}, "x", WalkerQuiet)
    if GetCurLevelName() ~= here.place[2] then call(LoadLevel, { here.place[1] }, "x", WalkerQuiet) end
    call(SetStateLevel, { here.place[2], here.place[3], here.place[4], here.place[5] }, "x", WalkerQuiet)
    return
  end
  local table = getglobal(here.script)
  WALKER.sweepThis = nil
  if type(table) == "table" then WALKER.sweepThis = table.this end
  -- Functions until a few hundred calls are made, the place's last
  -- function ending the frame.
  local first = WALKER.count
  while WALKER.count - first < 400 and s.next <= getn(WALKER_FUNCTIONS) do
    local name = WALKER_FUNCTIONS[s.next]
    if s.shapes[name] then
      local started = clock and clock()
      WalkerSweepFunction(name, s.shapes[name], here.names)
      if started and WALKER_SWEEP_TIMES then Log(format("Walker: %s took %.3f s\n", name, clock() - started)) end
      s.swept = s.swept + 1
    end
    s.next = s.next + 1
  end
  if s.next > getn(WALKER_FUNCTIONS) then s.place, s.next = s.place + 1, 1 end
end
