// Dialogue text: the conversation commands scripts send, one per line as
// "Command argument", applied to one controller in turn.
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

#include "engine/world/dialog_controller.h"
#include "fuzz/seeds.h"

// A conversation as the game's scripts drive it.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  // One command per line, in an order a script would use: speakers and a subject are set up, then
  // the subject is played, its retorts walked and the subjects closed.
  AddSeed(seeds, std::string("ResetSubjects\n"
                             "AddSpeaker Hero 300 0 0\n"
                             "AddSpeaker Owl 255 255 255\n"
                             "AddSubject Forest 1 1\n"
                             "AddSubjectRetort Forest Hero 101\n"
                             "AddSubjectRetort Forest Owl 102\n"
                             "SetDialogFlag Forest 1\n"
                             "GetDialogFlag Forest 1\n"
                             "ProposeSubjects\n"
                             "PlaySubject Forest\n"
                             "WhoHasToTalk\n"
                             "ContinueRetort\n"
                             "CurrentRetort\n"
                             "EndCurrentRetort 101\n"
                             "LastSpeaker\n"
                             "PlaySubjectId 1\n"
                             "CurrentSpeaker\n"
                             "EndSubject\n"
                             "CloseSubjects\n"));
}

// A fresh controller for each input, so no conversation state carries from one run to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDialogController dialog;
  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  // At most 200 lines are applied, which bounds the time of one run.
  for (int n = 0; n < 200 && std::getline(lines, line); ++n) {
    // Splits at the first blank: "AddSpeaker Hero 300 0 0" gives the command "AddSpeaker" and the
    // argument "Hero 300 0 0", while a line with no blank is a command with an empty argument. A
    // trailing '\r' stays in the text.
    const size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    // A fresh answer for each command; whatever it receives is discarded.
    std::optional<std::string> answer;
    DialogCommand(&dialog, command.c_str(), argument.c_str(), &answer);
  }
  return 0;
}
