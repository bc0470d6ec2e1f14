// What the workshop asks of the five notebook books (journal, recipes, monk's
// notes, map, dialogue history, in the order of their tabs). The notebook
// installs its books once; until then the base answers as five books with
// nothing to read: closed, no enabled spread, accepting no sheet, and an
// empty record in a saved game.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CWidget;
class CWidgetContainer;

class CAtelierBooks {
 public:
  static constexpr int32_t kBookCount = 5;
  static constexpr int32_t kJournal = 0;
  static constexpr int32_t kRecipes = 1;
  static constexpr int32_t kMonkNotes = 2;
  static constexpr int32_t kMap = 3;
  static constexpr int32_t kHistory = 4;

  virtual ~CAtelierBooks() = default;

  virtual void SetParent(CWidgetContainer* /*root*/) {}
  virtual bool IsOpen(int32_t /*book*/) { return false; }
  // Opens the book at a spread (-1: where it stands); false when it was open.
  virtual bool Open(int32_t /*book*/, int32_t /*spread*/) { return false; }
  virtual void Close(int32_t /*book*/) {}
  virtual void Previous(int32_t /*book*/) {}
  virtual void Next(int32_t /*book*/) {}
  virtual int32_t CountEnabledSpreads(int32_t /*book*/) { return 0; }
  // The position of an open book, 1-based for the current one; equal
  // values when nothing can be turned.
  virtual void GetPosition(int32_t /*book*/, int32_t& current, int32_t& first, int32_t& last) {
    current = first = last = 0;
  }
  // Whether the book takes the loose sheet in hand (the four first books).
  virtual bool AcceptsSheet(int32_t /*book*/, const std::string& /*object*/) { return false; }
  // Enables the spread the sheet belongs to and answers it.
  virtual int32_t EnableSpreadForSheet(int32_t /*book*/, const std::string& /*object*/) { return -1; }
  virtual void SetPageEnabled(int32_t /*book*/, int32_t /*page*/, bool /*enabled*/) {}
  virtual bool IsPageEnabled(int32_t /*book*/, int32_t /*page*/) { return false; }
  // A page variable of a journal page (1-based page number).
  virtual void SetJournalPageVar(int32_t /*page*/, const char* /*name*/, int32_t /*value*/) {}
  virtual int32_t GetJournalPageVar(int32_t /*page*/, const char* /*name*/) { return 0; }
  // The spread a closed book opens at next.
  virtual void SetCurrentSpread(int32_t /*book*/, int32_t /*spread*/) {}
  virtual void ResetAll() {}
  virtual void Update(int32_t /*ms*/) {}
  virtual void Draw() {}
  // A widget event of the workshop, for the open books.
  virtual void OnEvent(CWidget* /*widget*/, int32_t /*kind*/, int32_t /*argument*/) {}
  // The five book records of a saved game, in tab order.
  virtual bool Save(FILE* /*file*/) { return true; }
  virtual bool Load(FILE* /*file*/) { return true; }

  void CloseAll() {
    for (int32_t book = 0; book < kBookCount; ++book)
      if (IsOpen(book)) Close(book);
  }
  // The open book; -1 when none is.
  int32_t OpenBook() {
    for (int32_t book = 0; book < kBookCount; ++book)
      if (IsOpen(book)) return book;
    return -1;
  }
};

// Enables the pages the story has unlocked (script variables, told
// dialogue lines); sets the unlocking variables it derives.
void ApplyNotebookAvailability(CAtelierBooks& books);

// Installs the notebook's five books as the
// workshop's, for the whole program.
void InstallNotebookBooks();

// Installs the books (null puts the base back); the caller keeps them alive.
void SetAtelierBooks(CAtelierBooks* books);
CAtelierBooks& GetAtelierBooks();
