// CDialogController: the conversations of the game. A dialogue script
// describes subjects (each a list of retorts, a retort being one line of a
// speaker given by its string-table number) and the speakers with their text
// colours, then plays subjects retort by retort while the root interface
// shows and voices each line. The controller tells the dialogue script when
// a subject starts and when each retort starts and ends.
//
// Scripts reach it through the core's text commands (DialogCommand below);
// the game's subclass overrides Reset, StartSubject and EndRetort and calls
// the base in each.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct CDialogRetort {
  std::string speaker;
  int32_t line = -1;
};

struct CDialogSubject {
  std::string name;
  int32_t flags = 0;
  int32_t identifier = -1;
  std::vector<CDialogRetort> retorts;
};

struct CDialogSpeaker {
  std::string name;
  uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
};

class CDialogController {
 public:
  using SubjectPredicate = std::function<bool(const CDialogSubject&)>;

  CDialogController() = default;
  virtual ~CDialogController();
  CDialogController(const CDialogController&) = delete;
  CDialogController& operator=(const CDialogController&) = delete;

  virtual void Reset();
  virtual void Clear();
  virtual void AddSubject(const char* name, int32_t identifier, bool firstFlag);
  virtual void AddSpeaker(const char* name, uint32_t colour);
  virtual void AddRetort(const char* subject, const char* speaker, int32_t line);
  virtual void SetSubjectFlag(const char* subject, int32_t mask, bool on);
  virtual bool GetSubjectFlag(const char* subject, int32_t mask);
  virtual void RemoveSubject(const char* name);
  // Answers whether a retort is due.
  virtual bool StartSubject(const char* name);
  virtual bool StartSubjectById(int32_t identifier, const SubjectPredicate& accept);
  virtual bool ProposeSubjects(bool propose);
  virtual bool EndRetort(int32_t line);
  virtual bool EndSubject();
  virtual bool StartRetort();
  // The speaker of the due retort, "Running", "SubjectEnd" or "NoDial".
  virtual std::string WhoHasToTalk();
  virtual const CDialogSpeaker* GetActiveSpeaker(const char* name);
  virtual const CDialogSpeaker* GetSpeaker(const char* name);
  virtual void Update(int32_t ms);
  virtual bool StartDial(const char* scriptFile);
  virtual void StopDial();

  // The current subject and retort; null when none.
  const CDialogSubject* GetCurrentSubject() const;
  const CDialogRetort* GetCurrentRetort() const;
  bool IsRetortDue() const { return m_retortDue; }
  bool IsRetortRunning() const { return m_retortRunning; }
  bool IsSubjectEnded() const { return m_subjectEnded; }
  const std::string& GetLastSpeaker() const { return m_lastSpeaker; }
  const std::string& GetDialogName() const { return m_dialogName; }
  int32_t GetScriptHandle() const { return m_scriptHandle; }
  const std::vector<CDialogSubject>& GetSubjects() const { return m_subjects; }
  const std::map<std::string, CDialogSpeaker>& GetSpeakers() const { return m_speakers; }

 protected:
  // Sends an event to the dialogue script when there is one.
  void Notify(const char* name, const char* event, int32_t value);
  CDialogSubject* FindSubject(const char* name);

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  std::string m_dialogName;
  std::vector<CDialogSubject> m_subjects;
  std::map<std::string, CDialogSpeaker> m_speakers;
  size_t m_currentSubject = kNone;
  size_t m_currentRetort = 0;
  bool m_retortRunning = false;
  bool m_retortDue = false;
  bool m_subjectEnded = false;
  std::string m_lastSpeaker = "NoDial";
  int32_t m_scriptHandle = -1;
};

// The core's dialogue commands. Answers false when the command (compared
// without case) is not one of them; otherwise sets the answer: "1" or "0",
// a text, or nothing (null) for "CloseSubjects" and when there is no
// controller.
bool DialogCommand(CDialogController* controller, const char* command, const char* argument,
                   std::optional<std::string>* answer);
