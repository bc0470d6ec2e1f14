-- The random walker over the script API (Lua 4.0), run inside the real
-- program on a copy of the sample. The test puts this file at the end of the
-- copy's Scp\Global.scp, after a header that sets:
--   WALKER_SEED       the seed of the walk
--   WALKER_FUNCTIONS  every function the program registers, by name
--   WALKER_LATER      functions registered later in play (with a database)
--   WALKER_EXCLUDED   names of functions and paths never taken, as keys
--   WALKER_CALLS      calls a frame
--   WALKER_BOX_PLACE  the music box's place in the music room, { x, y, z }
-- and every other script file of the copy ends with WalkerHook(<its table>),
-- which steps the walk from the table's Update: whatever screen, level or
-- interface runs, one of them is updated each frame.
--
-- The walk also runs from inside the engine's notifications: WalkerHook
-- wraps every function of the table the engine calls by name (enter, leave
-- and update, zones' and sprite worlds' hovers and clicks, sprite worlds'
-- animations, actions, widgets, sounds, 3D items' notifications), and the
-- walker wraps the global functions the engine falls back on. Now and then,
-- drawn from the walk's generator, the wrapper first or after the original
-- makes a few calls of the round and takes a path of play (the scene left at
-- once, the level unloaded, sprite copies made and destroyed, items
-- destroyed...), nested at most WALKER_NESTING deep; the original's answer
-- is handed back unchanged, but for the notifications the engine hands on
-- to a global fallback when not handled (WALKER_HANDED_ON): one time in
-- three (in two for zones and triggers, whose events are fewer) those answer
-- 0, so that the fallback comes too. The tables that
-- lack their 3D items' notifications get ones that answer handled. Those
-- calls are logged "Walk <seed> #<call> f<frame> in <TABLE.Function>:
-- Name(arguments)", and every 25 frames a line "Walker: notifications
-- f<frame>: <kind> <reached>/<walked>, ..." counts the notifications of
-- each kind reached and walked from.
--
-- Each frame the walk calls functions chosen from the registration, each
-- round of the list in a new order so that every one is called, with
-- arguments drawn from what exists (names of the sample's levels, decors,
-- scenes, views, items, sounds, files, screens, and every name and handle
-- the calls handed back), from what does not, and from nil, wrong types,
-- empty and huge strings, negative and huge numbers; and between them it
-- takes a path of play (a level, a decor, a scene, a screen, the media
-- viewer, a message box, the workshop, the notebook, a save, a load, a new
-- game, a sprite's or the music box's state played, the music box moved,
-- the cursor hidden). The pointer moves every other frame. Now and then the
-- walk stays in a place (now and then the music room) for a while: no
-- path leaves it and the calls of the round that would wait for the stay's
-- end, so that the place's items animate, sound and meet the pointer (a
-- transition, which holds the place still, gives way to a short one after
-- half a second). Every call is logged before it runs, "Walk
-- <seed> #<call> f<frame>: Name(arguments)", so the log of a failed run
-- names the sequence. Global.scp runs again at each new game: the walk
-- keeps its state.

-- A game script never ends the program: the walk replaces the quit (and
-- keeps it for the sweep's end).
if not WALKER_QUIT then WALKER_QUIT = ExitGame end
ExitGame = function()
  Log("Walker: the game asked to quit; the walk goes on.\n")
  return 0
end

if not WALKER then
  WALKER = { state = mod(WALKER_SEED, 2147483646) + 1, frame = 0, count = 0, busy = nil, lastTime = -1,
             order = {}, next = 1, errors = 0, shapes = {}, names = {}, handles = { 0, 1, 2, -1 }, scripts = {},
             nesting = 0, where = "", owed = 0, kinds = {}, reached = {}, walked = {}, wrappers = {}, copies = 0,
             stay = 0, waiting = {} }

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
  Log(format("Walk %d #%d f%d%s: %s(%s)\n", WALKER_SEED, WALKER.count, WALKER.frame, WALKER.where, name, text))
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

-- A place of WALKER_PLACES entered, its level loaded first.
function WalkerEnter(place)
  WalkerCall("LoadLevel", { place[1] })
  WalkerCall("SetStateLevel", { place[2], place[3], place[4], place[5] })
end

WALKER_PATHS = {
  level = function() WalkerEnter(WalkerPick(WALKER_PLACES)) end,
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
-- Zones and sprite worlds of the sample and of the walk's copy (the patch), the
-- pointer's targets.
WALKER_TARGETS = { "DoorStudy", "Window", "Stars", "Key", "Bird", "Lantern", "Portrait", "Clock", "NotesBoard",
                   "DoorHall", "DoorRoom3D", "DoorTower", "TowerSign", "SignRoom3D", "Rope", "Plan", "MusicBox",
                   "Patch" }
-- Sprite worlds to copy, also as keys.
WALKER_SPRITES = { "Bird", "Lantern", "Key", "Patch" }
-- What a stay's pointer mostly goes to and clicks: the sprite worlds, the
-- music box (a click there meets the room's scene) and the music room's
-- door (a zone of a fixed view).
WALKER_STAY_TARGETS = { "Bird", "MusicBox", "Lantern", "DoorHall", "Key", "MusicBox", "Patch", "DoorHall" }
WALKER_SPRITE_NAMES = {}
for i, name in WALKER_STAY_TARGETS do WALKER_SPRITE_NAMES[name] = 1 end

-- Where on the screen the pointer is over the item: a search over the
-- screen by the engine's own hit test; nil when nowhere.
function WalkerFind(item)
  -- The points of a grid of 64 pixels over the screen, in a scattered order.
  for i = 0, 191 do
    local j = mod(i * 97, 192)
    local x, y = mod(j, 16) * 64 + 32, floor(j / 16) * 64 + 32
    SetMousePos(x, y)
    local hit = IsMouseCollision(item)
    if hit == -1 then return nil end
    if hit == 1 then return x, y end
  end
  return nil
end

-- The pointer moved onto a zone or a sprite world of the scene (or
-- anywhere), its hover told to the scripts in the next frame; most times a
-- left click there.
WALKER_PATHS.click = function()
  -- Half the time the screens and boxes over the scene closed first, and
  -- now and then a scene of the sample entered.
  if WalkerRandom(2) == 0 and GetPuzzle() ~= "" then WalkerCall("StopPuzzleIm", {}) end
  if WalkerRandom(2) == 0 then WalkerCall("CloseMessageBox", {}) end
  if WALKER.stay == 0 and WalkerRandom(3) == 0 then WALKER_PATHS.level() end
  local x, y, target
  if WalkerRandom(4) == 0 and getn(WALKER.names) > 0 then x, y = WalkerFind(WalkerPick(WALKER.names)) end
  -- The targets from one drawn, the first the scene shows; during a stay,
  -- half the time its sprite worlds first.
  local targets = WALKER_TARGETS
  if WALKER.stay > 0 and WalkerRandom(2) == 0 then targets = WALKER_STAY_TARGETS end
  local first = WalkerRandom(getn(targets))
  for i = 1, getn(targets) do
    if x then break end
    target = targets[mod(first + i, getn(targets)) + 1]
    x, y = WalkerFind(target)
  end
  if not x then x, y, target = WalkerRandom(1024), WalkerRandom(768), nil end
  WalkerCall("SetMousePos", { x, y })
  -- A click on a zone mostly leads elsewhere: during a stay the pointer
  -- mostly hovers there, and clicks the sprite worlds.
  local clicks, of = 3, 4
  if WALKER.stay > 0 and not WALKER_SPRITE_NAMES[target or ""] then clicks, of = 1, 6 end
  if WalkerRandom(of) < clicks then WalkerCall("SendCommand", { "SendLeftClick", "" }) end
end
-- The scene left at once, back to the place saved (just now or earlier).
WALKER_PATHS.unactivate = function()
  if WalkerRandom(2) == 0 then WalkerCall("SaveWarpState", {}) end
  WalkerCall("RestaureWarpStateSceneUnactivate", {})
end
-- Copies of the scene's sprite worlds made, destroyed by either way, and
-- the originals destroyed.
WALKER_PATHS.copies = function()
  for i = 0, WalkerRandom(4) do
    local r, copy = WalkerRandom(6), format("WalkCopy%d", WalkerRandom(WALKER.copies + 1))
    if r < 3 then
      WALKER.copies = WALKER.copies + 1
      WalkerCall("CreateSpwItemInstance", { WalkerPick(WALKER_SPRITES), format("WalkCopy%d", WALKER.copies) })
    elseif r == 3 then WalkerCall("DestroySpwItemInstance", { copy })
    elseif r == 4 then WalkerCall("DestroyItemByName", { copy })
    else WalkerCall(WalkerPick({ "DestroySpwItemInstance", "DestroyItemByName" }), { WalkerSceneItem() }) end
  end
  if WALKER.stay == 0 and WalkerRandom(3) == 0 then WalkerSceneAfter() end
end
-- The level unloaded under the scene, or every level, or another loaded.
WALKER_PATHS.unload = function()
  local r = WalkerRandom(4)
  if r == 0 then WalkerCall("DestroyLevel", { GetCurLevelName() })
  elseif r == 1 then WalkerCall("DestroyAllLevel", {}); WALKER_PATHS.level()
  elseif r == 2 then WalkerCall("DestroyLevel", { WalkerPick({ "House", "Tower" }) }); WALKER_PATHS.level()
  else WALKER_PATHS.level() end
end

-- The states of the sample's sprite worlds and of its music box.
WALKER_STATES = { "Loop", "Flare", "Hang", "Blink", "Open", "Closed" }
-- A state of the scene's sprite worlds or of the music box played again or
-- another one, the sprite stopped, paused or hidden: each lets its state's
-- sounds go from inside the item.
WALKER_PATHS.animate = function()
  local t = getglobal(strupper(GetCurSceneName() or ""))
  local this, sprite, state = nil, WalkerPick(WALKER_SPRITES), WalkerPick(WALKER_STATES)
  if type(t) == "table" then this = t.this end
  local r = WalkerRandom(7)
  if r == 0 then WalkerCall("PlayAnimSprite", { this, sprite, state, -1; n = 4 })
  elseif r == 1 then WalkerCall("PlayAnimSpriteNoTimeReset", { this, sprite, state, -1; n = 4 })
  elseif r == 2 then WalkerCall("StopAnimSprite", { this, sprite; n = 2 })
  elseif r == 3 then WalkerCall("PauseAnimSprite", { this, sprite, WalkerRandom(2); n = 3 })
  elseif r == 4 then WalkerCall("SetVisibleItem", { sprite, WalkerRandom(2) })
  elseif r == 5 then WalkerCall("PlayAnim3D", { "MusicBox", state, 0 })
  else WalkerCall("SetAnimEvent3D", { "MusicBox", WalkerPick({ "default", "go" }) }) end
end
-- The music box moved: put beside its place or back there (out of the
-- trigger around its place on the table, or into it), and sent to a point
-- of the room, its arrival told by the name the walk gives
-- (WALKER_BOX_PLACE, its place, is set by the header).
WALKER_PATHS.move = function()
  local p = WALKER_BOX_PLACE
  local aside = WalkerPick({ 0, 60, -60 })
  WalkerCall("SetPosition3D", { "MusicBox", Vector3D:new(p[1] + aside, p[2], p[3]) })
  local goal = Vector3D:new(p[1] + WalkerRandom(3) * 30 - 30, p[2], p[3])
  WalkerCall("GotoPosition3D", { "MusicBox", goal, WalkerPick({ "Ground", "NoSuchGround" }), "", "WalkArrived" })
  WalkerCall("FinalizeInterpolation3D", { "MusicBox", WalkerPick({ 1, 0.5 }), 1 })
  WalkerCall("FinalizeInterpolation3D", { "MusicBox", 1, 1 })
end
-- A stay in a place: the screens, boxes and menu over it closed, a place
-- entered now and then (always when there is none), or the music room
-- entered when not there, then for a while no path leaves it and the calls
-- of the round that would (WALKER_MOVES) wait for the stay's end, so that
-- its items live, sound and meet the pointer.
function WalkerStay(room)
  if GetPuzzle() ~= "" then WalkerCall("StopPuzzleIm", {}) end
  WalkerCall("CloseMessageBox", {})
  WalkerCall("DisplayMenu", { 0 })
  WALKER.room = room
  if room then
    if GetCurSceneName() ~= room[4] then WalkerEnter(room) end
  elseif (GetCurSceneName() or "") == "" or WalkerRandom(3) == 0 then WALKER_PATHS.level() end
  WALKER.stay = 60 + WalkerRandom(60)
end
WALKER_PATHS.stay = function() WalkerStay() end
WALKER_PATHS.room = function() WalkerStay(WALKER_PLACES[4]) end
-- The cursor hidden and shown again: the widget under it is told it left.
WALKER_PATHS.cursor = function()
  WalkerCall("ShowCursor", { 0 })
  if WalkerRandom(8) ~= 0 then WalkerCall("ShowCursor", { 1 }) end
end

WALKER_PATH_NAMES = { "level", "decor", "scene", "screen", "close", "viewer", "msgbox", "workshop", "notebook",
                      "save", "load", "newgame", "hold", "hold", "stack", "rebuild", "sizes", "click", "click",
                      "unactivate", "copies", "unload", "animate", "animate", "cursor", "move", "room" }
-- During a stay, the paths that keep to the place.
WALKER_STAY_PATHS = { "click", "animate", "animate", "cursor", "copies", "move", "move" }
-- The functions that leave the place or cover it, which wait for the end
-- of a stay.
WALKER_MOVES = {}
for i, name in { "SetStateLevel", "SetStateDecor", "LoadLevel", "DestroyLevel", "DestroyAllLevel",
                 "DestroyAllLevelIm", "ReInitGame", "StartPuzzle", "RestaureWarpState",
                 "RestaureWarpStateSceneUnactivate", "RestaureGameSav", "RestaureGameSavUserdata", "QuickLoadSav",
                 "StartVideo", "StartVideo2", "PlaySequence", "ShowMessageHBox", "ShowMessageTBox", "DisplayMenu",
                 "SendCommand", "SendCommandInterface", "ExecuteScript", "FlushScene", "GfxEngineUpdate",
                 "StartTransition", "SetStateTransition" } do
  WALKER_MOVES[name] = 1
end
-- From inside a notification, more often the paths that take away what
-- the engine was walking.
WALKER_INSIDE_PATHS = { "level", "decor", "scene", "screen", "close", "msgbox", "load", "newgame", "hold", "stack",
                        "sizes", "click", "unactivate", "unactivate", "copies", "copies", "copies", "unload",
                        "unload", "animate", "cursor", "move" }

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
  -- The pointer goes somewhere else every other frame (unless a path puts
  -- it on something): what it leaves and what it meets are told (zones,
  -- sprite worlds, widgets).
  if WalkerRandom(2) == 0 then WalkerCall("SetMousePos", { WalkerRandom(1024), WalkerRandom(768) }) end
  -- While a transition plays the place stands still, its items not
  -- updated. One that has played for more than half a second (a level's
  -- comes in two seconds, and one that a call stopped never ends) gives
  -- way to a short one, so that the items live between the changes.
  local now = GetTime()
  if IsTransitionRunning() ~= 1 then WALKER.still = nil
  elseif not WALKER.still then WALKER.still = now
  elseif now - WALKER.still > 500 then
    WALKER.still = now
    WalkerCall("StartTransition", { 20 })
  end
  if WALKER.stay > 0 then
    WALKER.stay = WALKER.stay - 1
    -- A place that went during the stay (from inside an item's
    -- notification) is entered again; a stay in the music room goes back
    -- there now and then once the room was left (its door clicked).
    if IsTransitionRunning() ~= 1 then
      if (GetCurSceneName() or "") == "" then WalkerPath({ "level" })
      elseif WALKER.room and GetCurSceneName() ~= WALKER.room[4] and WalkerRandom(10) == 0 then
        WalkerEnter(WALKER.room)
      end
    end
    if WalkerRandom(6) == 0 then WalkerPath(WALKER_STAY_PATHS) end
    -- In the music room the box goes in and out of its trigger often.
    if WALKER.room and WalkerRandom(4) == 0 then WalkerPath({ "move" }) end
  else
    if WalkerRandom(6) == 0 then WalkerPath(WALKER_PATH_NAMES) end
    if WalkerRandom(40) == 0 then WalkerPath({ "stay" }) end
  end
  if WalkerRandom(4) == 0 then WalkerPath({ "click" }) end
  -- The calls of the round made from inside notifications since the last
  -- frame are taken from this frame's, one call always left.
  local paid = WALKER.owed
  if paid > WALKER_CALLS - 1 then paid = max(WALKER_CALLS - 1, 0) end
  WALKER.owed = WALKER.owed - paid
  for i = 1, WALKER_CALLS - paid do WalkerRoundCall(WALKER.stay > 0) end
  if mod(WALKER.frame, 25) == 0 then WalkerCounts() end
end

function WalkerPath(names)
  local path = WalkerPick(names)
  if WALKER_EXCLUDED[path] then return end
  Log(format("Walk %d f%d%s: path %s\n", WALKER_SEED, WALKER.frame, WALKER.where, path))
  call(WALKER_PATHS[path], {}, "x", WalkerQuiet)
end

-- The notifications reached and walked from, by kind.
function WalkerCounts()
  local text = ""
  for i = 1, getn(WALKER.kinds) do
    local kind = WALKER.kinds[i]
    if i > 1 then text = text .. ", " end
    text = text .. format("%s %d/%d", kind, WALKER.reached[kind], WALKER.walked[kind] or 0)
  end
  Log(format("Walker: notifications f%d: %s\n", WALKER.frame, text))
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

-- The functions of a script table the engine calls by name.
WALKER_NOTIFICATIONS = { "Initialize", "UnInitialize", "Update", "ZoneClicNotify", "SpriteNotify", "SpriteAnimNotify",
                         "ActionNotify", "WidgetNotify", "SoundNotify", "FixedViewClicNotify", "Anim3DNotify",
                         "PostUpdate", "TriggerNotify", "InterpolationNotify" }
-- The global functions it calls, most of them when a table has none of
-- its own.
WALKER_FALLBACKS = { "DefaultZoneClicNotify", "DefaultFixedViewClicNotify", "DefaultInitialize", "DefaultAnim3DNotify",
                     "DefaultPostUpdate", "DefaultTriggerNotify", "DefaultInterpolationNotify", "UpdateAutomaton",
                     "StopDialog" }
-- The notifications of a table that, answered 0 (not handled), the engine
-- hands on to a global fallback, and one time in how many they are.
WALKER_HANDED_ON = { ZoneClicNotify = 2, FixedViewClicNotify = 3, Anim3DNotify = 3, PostUpdate = 3, TriggerNotify = 2,
                     InterpolationNotify = 3 }
-- Nesting of notifications walked from, at most.
WALKER_NESTING = 2
-- The notifications of the place's items (and a tic's start, an action;
-- the others are the place's own, its interfaces' and screens'). Those a 3D
-- item hears at each of its updates (its automaton's step, its update's
-- end, its stay inside a trigger) are as the place's own: during a stay in
-- the music room they come every frame, and the walk from inside them
-- keeps to the place.
WALKER_ITEM_NOTIFICATIONS = {}
for i, name in { "ZoneClicNotify", "SpriteNotify", "SpriteAnimNotify", "SoundNotify", "FixedViewClicNotify",
                 "Anim3DNotify", "TriggerNotify", "InterpolationNotify", "DefaultZoneClicNotify",
                 "DefaultFixedViewClicNotify", "DefaultAnim3DNotify", "DefaultTriggerNotify",
                 "DefaultInterpolationNotify" } do
  WALKER_ITEM_NOTIFICATIONS[name] = 1
end

-- What a notification is, for the counts: its function, and for hovers,
-- clicks, animations and triggers which of them, and a widget's leave
-- apart.
function WalkerKindOf(name, args)
  if name == "WidgetNotify" and args[2] == "Leave" then return "WidgetNotify Leave" end
  if name == "ZoneClicNotify" or name == "SpriteNotify" then
    if args[3] == 1 then return name .. " click" end
    if args[2] == 1 then return name .. " hover" end
    return name .. " leave"
  end
  if name == "TriggerNotify" or name == "DefaultTriggerNotify" then return name .. " " .. strlower(args[2] or "") end
  if name == "SpriteAnimNotify" then
    if args[3] == 1 then return name .. " start" end
    if args[4] == 1 then return name .. " loop" end
    return name .. " end"
  end
  return name
end

-- A notification's function wrapped: it runs, and now and then (the more
-- rarely the more often its kind came) the walk runs from inside it, before
-- or after it.
function WalkerWrap(label, name, f)
  local wrapper = function(...)
    return WalkerNotified(%label, %name, %f, arg)
  end
  WALKER.wrappers[wrapper] = 1
  return wrapper
end

function WalkerNotified(label, name, f, args)
  if WALKER_SWEEP or WALKER.frame == 0 then return call(f, args) end
  local kind = WalkerKindOf(name, args)
  local reached = WALKER.reached[kind]
  if not reached then
    reached = 0
    tinsert(WALKER.kinds, kind)
  end
  WALKER.reached[kind] = reached + 1
  local results
  if WALKER.nesting >= WALKER_NESTING or WalkerRandom(2 + floor(reached / 8)) ~= 0 then
    results = { call(f, args) }
  elseif WalkerRandom(2) == 0 then
    WalkerInside(label, name, kind, args)
    results = { call(f, args) }
  else
    results = { call(f, args) }
    WalkerInside(label, name, kind, args)
  end
  -- Now and then a notification the engine hands on to a global when not
  -- handled is answered so: the original ran, the fallback comes too.
  if WALKER_HANDED_ON[name] and WalkerRandom(WALKER_HANDED_ON[name]) == 0 then return 0 end
  return results[1], results[2], results[3]
end

function WalkerInside(label, name, kind, args)
  local where, keep = WALKER.where, WALKER.keep
  -- During a stay, the walk from inside the notifications of the place
  -- itself keeps to it; from inside an item's it may go anywhere.
  WALKER.keep = WALKER.stay > 0 and (not WALKER_ITEM_NOTIFICATIONS[name] or strfind(kind, "Trigger.* inside$")) and
                not (name == "ActionNotify" and args[2] == "StartTic")
  WALKER.walked[kind] = (WALKER.walked[kind] or 0) + 1
  WALKER.nesting, WALKER.where = WALKER.nesting + 1, " in " .. label
  local text = ""
  for i = 1, getn(args) do text = text .. " " .. WalkerText(args[i]) end
  Log(format("Walk %d f%d: inside %s,%s\n", WALKER_SEED, WALKER.frame, label, text))
  call(WalkerInsideSteps, {}, "x", WalkerQuiet)
  WALKER.nesting, WALKER.where, WALKER.keep = WALKER.nesting - 1, where, keep
end

function WalkerInsideSteps()
  if WalkerRandom(3) == 0 then
    if WALKER.keep then WalkerPath(WALKER_STAY_PATHS) else WalkerPath(WALKER_INSIDE_PATHS) end
  end
  for i = 0, WalkerRandom(3) do
    WALKER.owed = WALKER.owed + 1
    WalkerRoundCall(WALKER.keep)
  end
end

-- The next call of the round; one that would leave the place waits while
-- `keep` holds, and those that waited come first once it does not.
function WalkerRoundCall(keep)
  local name
  if not keep and getn(WALKER.waiting) > 0 then
    name = tremove(WALKER.waiting, 1)
  else
    name = WalkerNextFunction()
    if keep and WALKER_MOVES[name] then
      tinsert(WALKER.waiting, name)
      return
    end
  end
  WalkerCall(name, WalkerArguments(name))
end

-- The global fallbacks wrapped; where the game has none, one that only
-- walks (it answers nothing, as a missing one does).
function WalkerHookGlobals()
  for i = 1, getn(WALKER_FALLBACKS) do
    local name = WALKER_FALLBACKS[i]
    local f = getglobal(name)
    if type(f) ~= "function" then f = function() end end
    if not WALKER.wrappers[f] then setglobal(name, WalkerWrap(name, name, f)) end
  end
end

-- Wraps a script table's notifications, and its Update so that it steps
-- the walk, once per table. A table that hears its sprite worlds' hovers
-- hears their animations too, and every table hears its sounds and its 3D
-- items' updates, triggers and interpolations (handled).
function WalkerHook(name)
  local t = getglobal(name)
  if type(t) ~= "table" or t.walkerHooked then return end
  t.walkerHooked = 1
  if type(t.SpriteNotify) == "function" and not t.SpriteAnimNotify then t.SpriteAnimNotify = function() end end
  if not t.SoundNotify then t.SoundNotify = function() end end
  for i, f in { "PostUpdate", "TriggerNotify", "InterpolationNotify" } do
    if not t[f] then t[f] = function() return 1 end end
  end
  for i = 1, getn(WALKER_NOTIFICATIONS) do
    local f = WALKER_NOTIFICATIONS[i]
    if type(t[f]) == "function" then t[f] = WalkerWrap(name .. "." .. f, f, t[f]) end
  end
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

WalkerHookGlobals()
