/*
 * Runs the dialogue state machine and the text commands that drive it. Subjects live in a vector
 * that the current subject indexes, and speakers live in a map keyed by name. A subject is played
 * in this order: StartSubject marks a retort as due, StartRetort turns it into a running one, and
 * EndRetort with the matching line moves on to the next retort or ends the subject. EndSubject
 * then clears it. The dialogue script that StartDial creates is notified at each step and is
 * ticked by Update. DialogCommand parses a command and its blank-separated words into these calls
 * and writes the answer as text.
 */
#include "engine/world/dialog_controller.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/script/script_manager.h"
#include "engine/world/interface.h"
#include "engine/world/world_host.h"

// The qualified call runs the base Reset, which clears speakers, subjects and playing state.
CDialogController::~CDialogController() { CDialogController::Reset(); }

void CDialogController::Reset() {
  m_speakers.clear();
  Clear();
}

// Unlike Reset, this keeps the speakers and the dialogue script.
void CDialogController::Clear() {
  m_subjects.clear();
  m_currentSubject = kNone;
  m_currentRetort = 0;
  m_retortRunning = m_retortDue = m_subjectEnded = false;
  m_lastSpeaker = "NoDial";
}

// The match is exact and case-sensitive, and the first match wins; the pointer it returns goes
// stale after any add or remove.
CDialogSubject* CDialogController::FindSubject(const char* name) {
  if (!name) return nullptr;
  for (CDialogSubject& subject : m_subjects)
    if (subject.name == name) return &subject;
  return nullptr;
}

// A repeated name adds a second subject that FindSubject never reaches; firstFlag seeds flags with
// 1 or 0.
void CDialogController::AddSubject(const char* name, int32_t identifier, bool firstFlag) {
  // Subjects are kept by index, so appending keeps the current one.
  m_subjects.push_back({name ? name : "", firstFlag ? 1 : 0, identifier, {}});
}

// operator[] creates the entry or overwrites an existing one, so adding a speaker again just
// changes its colour.
void CDialogController::AddSpeaker(const char* name, uint32_t colour) {
  const std::string key = name ? name : "";
  CDialogSpeaker& speaker = m_speakers[key];
  speaker.name = key;
  speaker.colour = colour;
}

// A retort for an unknown subject is dropped without notice.
void CDialogController::AddRetort(const char* subjectName, const char* speaker, int32_t line) {
  if (CDialogSubject* subject = FindSubject(subjectName)) subject->retorts.push_back({speaker ? speaker : "", line});
}

void CDialogController::SetSubjectFlag(const char* subjectName, int32_t mask, bool on) {
  CDialogSubject* subject = FindSubject(subjectName);
  if (!subject) return;
  if (on)
    subject->flags |= mask;
  else
    subject->flags &= ~mask;
}

bool CDialogController::GetSubjectFlag(const char* subjectName, int32_t mask) {
  const CDialogSubject* subject = FindSubject(subjectName);
  return subject && (subject->flags & mask) != 0;
}

void CDialogController::RemoveSubject(const char* name) {
  CDialogSubject* subject = FindSubject(name);
  if (!subject) return;
  // The pointer difference gives the vector index of the found subject.
  const size_t index = static_cast<size_t>(subject - m_subjects.data());
  m_subjects.erase(m_subjects.begin() + static_cast<ptrdiff_t>(index));
  if (m_currentSubject == kNone) return;
  if (m_currentSubject == index) {
    // The subject being played is gone: nothing is current any more.
    m_currentSubject = kNone;
    m_currentRetort = 0;
    m_retortRunning = m_retortDue = m_subjectEnded = false;
  } else if (m_currentSubject > index) {
    --m_currentSubject;
  }
}

const CDialogSubject* CDialogController::GetCurrentSubject() const {
  // kNone is the largest size_t, so it is never below the size and gives null.
  return m_currentSubject < m_subjects.size() ? &m_subjects[m_currentSubject] : nullptr;
}

const CDialogRetort* CDialogController::GetCurrentRetort() const {
  const CDialogSubject* subject = GetCurrentSubject();
  if (!subject || m_currentRetort >= subject->retorts.size()) return nullptr;
  return &subject->retorts[m_currentRetort];
}

void CDialogController::Notify(const char* name, const char* event, int32_t value) {
  // A handle of -1 means no dialogue script is running.
  if (m_scriptHandle == -1) return;
  if (CScriptManager* scripts = GetWorldHost()->GetScriptManager())
    scripts->ActionNotifyScript(m_scriptHandle, name, event, nullptr, static_cast<uint32_t>(value));
}

bool CDialogController::StartSubject(const char* name) {
  // This is cleared before the lookup, so an unknown name leaves nothing current.
  m_currentSubject = kNone;
  CDialogSubject* subject = FindSubject(name);
  if (!subject) return false;
  m_currentSubject = static_cast<size_t>(subject - m_subjects.data());
  m_retortDue = false;
  m_currentRetort = 0;
  // A subject with no retorts ends at once, and WhoHasToTalk then answers "SubjectEnd".
  if (subject->retorts.empty()) {
    m_subjectEnded = true;
  } else {
    m_retortDue = true;
    m_subjectEnded = false;
  }
  // The name is copied: the script may change the subjects while notified.
  const std::string subjectName = subject->name;
  Notify(subjectName.c_str(), "StartSubject", 0);
  return m_retortDue;
}

bool CDialogController::StartSubjectById(int32_t identifier, const SubjectPredicate& accept) {
  for (const CDialogSubject& subject : m_subjects) {
    // A null predicate accepts every subject; the first subject with the identifier that passes
    // the predicate is started.
    if (subject.identifier != identifier || (accept && !accept(subject))) continue;
    // The name is copied so the argument does not point into the vector that an overriding
    // StartSubject may change.
    const std::string name = subject.name;
    return StartSubject(name.c_str());
  }
  return false;
}

bool CDialogController::ProposeSubjects(bool propose) {
  if (propose) {
    m_currentSubject = kNone;
    if (CInterface* root = GetWorldHost()->GetRootInterface()) root->OnProposeSubjects();
  }
  return true;
}

bool CDialogController::StartRetort() {
  const CDialogSubject* subject = GetCurrentSubject();
  const CDialogRetort* retort = GetCurrentRetort();
  // m_retortDue is set only by StartSubject or EndRetort, so a second StartRetort with no
  // EndRetort between them returns false.
  if (!m_retortDue || !subject || !retort) return false;
  m_retortDue = false;
  m_retortRunning = true;
  const std::string name = subject->name;
  Notify(name.c_str(), "StartRetort", retort->line);
  if (CInterface* root = GetWorldHost()->GetRootInterface()) root->OnStartRetort();
  return true;
}

bool CDialogController::EndRetort(int32_t line) {
  const CDialogSubject* subject = GetCurrentSubject();
  const CDialogRetort* retort = GetCurrentRetort();
  if (!m_retortRunning || !subject || !retort || retort->line != line) return false;
  m_lastSpeaker = retort->speaker;
  m_retortRunning = false;
  ++m_currentRetort;
  // For a subject with two retorts, the first end leaves index 1 and a retort due; the second
  // leaves index 2, and the subject has ended.
  if (m_currentRetort >= subject->retorts.size())
    m_subjectEnded = true;
  else
    m_retortDue = true;
  const std::string name = subject->name;
  Notify(name.c_str(), "EndRetort", line);
  return true;
}

bool CDialogController::EndSubject() {
  // The retort flags are left as they are; the last speaker goes back to "NoDial", and the root
  // interface is told to stop.
  m_currentSubject = kNone;
  m_subjectEnded = false;
  m_lastSpeaker = "NoDial";
  if (CInterface* root = GetWorldHost()->GetRootInterface()) root->StopDialog();
  return true;
}

std::string CDialogController::WhoHasToTalk() {
  // Priority order: a due retort's speaker first, then "Running", then "SubjectEnd".
  if (m_retortDue) {
    if (const CDialogRetort* retort = GetCurrentRetort()) return retort->speaker;
  }
  if (m_retortRunning) return "Running";
  if (m_subjectEnded) return "SubjectEnd";
  return "NoDial";
}

const CDialogSpeaker* CDialogController::GetSpeaker(const char* name) {
  if (!name) return nullptr;
  auto it = m_speakers.find(name);
  return it == m_speakers.end() ? nullptr : &it->second;
}

const CDialogSpeaker* CDialogController::GetActiveSpeaker(const char* name) {
  // A speaker is given only while a subject has a retort due or running.
  if (!GetCurrentSubject() || !(m_retortDue || m_retortRunning)) return nullptr;
  return GetSpeaker(name);
}

void CDialogController::Update(int32_t ms) {
  if (m_scriptHandle == -1) return;
  if (CScriptManager* scripts = GetWorldHost()->GetScriptManager()) scripts->ScriptUpdate(m_scriptHandle, static_cast<uint32_t>(ms));
}

bool CDialogController::StartDial(const char* scriptFile) {
  // Stopping first tells the scene "EndOfDial" and destroys the old script before a new handle
  // replaces it.
  StopDial();
  m_dialogName = scriptFile ? scriptFile : "";
  m_scriptHandle = NewScriptHandle();
  CScreen* scene = GetWorldHost()->GetCurScene();
  CScriptManager* scripts = GetWorldHost()->GetScriptManager();
  if (!scene || !scripts || !scriptFile) return false;
  if (!scripts->CreateScript(scene, m_scriptHandle, scriptFile)) return false;
  scripts->InitializeScript(m_scriptHandle);
  return true;
}

void CDialogController::StopDial() {
  if (m_scriptHandle == -1) return;
  CWorldHost* host = GetWorldHost();
  CScriptManager* scripts = host->GetScriptManager();
  // The scene's script told of the end may stop this dialogue itself or
  // start the next one: what ends here is the dialogue that was running.
  const int32_t handle = m_scriptHandle;
  const std::string name = m_dialogName;
  if (scripts) {
    if (CScreen* scene = host->GetCurScene())
      scripts->ActionNotifyScript(scene->GetScriptHandle(), name.c_str(), "EndOfDial", nullptr, 0);
    // Stopped or replaced inside: its script was destroyed there.
    if (m_scriptHandle != handle) return;
    scripts->DestroyScript(handle);
  }
  if (m_scriptHandle != handle) return;
  m_scriptHandle = -1;
  m_dialogName.clear();
}

// ---------------------------------------------------------------------------
// The command language.

namespace {

// The argument split into blank-separated words, as a scanf format of words
// and numbers would read them.
struct Words {
  std::vector<std::string> words;
  explicit Words(const char* text) {
    const char* p = text ? text : "";
    // The loop skips blanks and takes the next word, so " a  12 " gives ["a", "12"].
    while (*p) {
      while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
      const char* start = p;
      while (*p && !(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) ++p;
      // This check stops trailing blanks from adding an empty word.
      if (p > start) words.emplace_back(start, p);
    }
  }
  bool Empty() const { return words.empty(); }
  // A word past the end reads as an empty string.
  const char* Text(size_t i) const { return i < words.size() ? words[i].c_str() : ""; }
  // Numbers are read from the word at i on; a word that does not start
  // with a number ends the reading, so it and all later ones are missing.
  int32_t Number(size_t i, size_t first, int32_t missing) const {
    // Every word from first up to i must start with a number: with ["x", "y", "7"], Number(2, 1,
    // -1) stops at "y" and gives -1. strtol reads "12abc" as 12.
    for (size_t k = first; k <= i; ++k) {
      if (k >= words.size()) return missing;
      errno = 0;
      char* end = nullptr;
      const long value = std::strtol(words[k].c_str(), &end, 10);
      if (end == words[k].c_str()) return missing;
      if (k == i) {
        // Values that overflow are clamped: "99999999999" gives INT32_MAX.
        if (errno == ERANGE || value > INT32_MAX) return INT32_MAX;
        if (value < INT32_MIN) return INT32_MIN;
        return static_cast<int32_t>(value);
      }
    }
    return missing;
  }
};

// The comparison is unsigned: a negative component counts as above 255.
uint32_t Channel(int32_t value) { return static_cast<uint32_t>(value) > 255u ? 255u : static_cast<uint32_t>(value); }

std::string Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

bool DialogCommand(CDialogController* c, const char* command, const char* argument,
                   std::optional<std::string>* answer) {
  static const char* const kCommands[] = {
      "ResetSubjects", "AddSubject",       "AddSpeaker",      "AddSubjectRetort", "ProposeSubjects",
      "CloseSubjects", "ContinueRetort",   "WhoHasToTalk",    "PlaySubject",      "PlaySubjectId",
      "EndCurrentRetort", "EndSubject",    "CurrentSubject",  "CurrentSpeaker",   "LastSpeaker",
      "SetDialogFlag", "GetDialogFlag",    "CurrentRetort",   "StartDial",        "StopDial"};
  if (!command || !answer) return false;
  int which = -1;
  // The names are distinct, so which ends up as the index of the one match.
  for (int i = 0; i < static_cast<int>(sizeof(kCommands) / sizeof(kCommands[0])); ++i)
    if (strcasecmp(command, kCommands[i]) == 0) which = i;
  if (which < 0) return false;
  // Reset first so that CloseSubjects and a null controller leave the answer null.
  answer->reset();
  if (!c) return true;
  const Words args(argument);
  // The commands that read a format answer "0" without acting on a blank argument.
  static const bool kNeedsArgument[] = {false, true,  true,  true,  false, false, false, false, true, true,
                                        true,  false, false, false, false, true,  true,  false, true, false};
  if (kNeedsArgument[which] && args.Empty()) {
    *answer = "0";
    return true;
  }
  // This is computed once before the switch and is used by CurrentSpeaker and CurrentRetort.
  const bool active = c->GetCurrentSubject() && (c->IsRetortDue() || c->IsRetortRunning());
  switch (which) {
    case 0: c->Clear(); *answer = "1"; break;
    // The words are name, identifier, flag; the first flag is set only when the third word reads
    // exactly 1.
    case 1: c->AddSubject(args.Text(0), args.Number(1, 1, -1), args.Number(2, 1, 0) == 1); *answer = "1"; break;
    case 2: {
      const uint32_t red = Channel(args.Number(1, 1, 255));
      const uint32_t green = Channel(args.Number(2, 1, 255));
      const uint32_t blue = Channel(args.Number(3, 1, 255));
      // For example, 255 128 0 gives 0xFF000000 + 0xFF0000 + 0x8000 = 0xFFFF8000; a bare name
      // gives white, 0xFFFFFFFF, because missing channels default to 255.
      c->AddSpeaker(args.Text(0), 0xFF000000u + red * 65536u + green * 256u + blue);
      *answer = "1";
      break;
    }
    // The line is read from the third word alone; the subject and speaker words before it are not
    // numbers.
    case 3: c->AddRetort(args.Text(0), args.Text(1), args.Number(2, 2, -1)); *answer = "1"; break;
    case 4: c->ProposeSubjects(true); *answer = "1"; break;
    // No answer is set here, so it stays null; the inner active shadows the flag above.
    case 5:
      if (CInterface* active = GetWorldHost()->GetActiveInterface()) active->StopDialog();
      c->ProposeSubjects(false);
      break;
    case 6: c->StartRetort(); *answer = "1"; break;
    case 7: *answer = c->WhoHasToTalk(); break;
    case 8: c->StartSubject(args.Text(0)); *answer = "1"; break;
    // A first word that is not a number gives -1.
    case 9: c->StartSubjectById(args.Number(0, 0, -1), nullptr); *answer = "1"; break;
    case 10: *answer = Flag(c->EndRetort(args.Number(0, 0, -1))); break;
    case 11: c->EndSubject(); *answer = "1"; break;
    case 12: *answer = c->GetCurrentSubject() ? c->GetCurrentSubject()->name : std::string("NoDial"); break;
    case 13: *answer = active && c->GetCurrentRetort() ? c->GetCurrentRetort()->speaker : std::string("NoDial"); break;
    case 14: *answer = c->GetLastSpeaker(); break;
    case 15: c->SetSubjectFlag(args.Text(0), args.Number(1, 1, 0), args.Number(2, 1, 0) != 0); *answer = "1"; break;
    case 16: *answer = Flag(c->GetSubjectFlag(args.Text(0), args.Number(1, 1, 0))); break;
    case 17:
      *answer = active && c->GetCurrentRetort() ? std::to_string(c->GetCurrentRetort()->line) : std::string("-1");
      break;
    // The whole argument, blanks included, is the script file, not just its first word.
    case 18: *answer = Flag(c->StartDial(argument)); break;
    case 19: c->StopDial(); *answer = "1"; break;
    default: break;
  }
  return true;
}
