// The notebook's five books as the workshop sees them: the journal, the
// recipes, the monk's notes, the map and the dialogue history, in the order
// of their tabs, with their records at the end of the workshop's saved
// chunk.
#include "game/interface/atelier_books.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/base/log.h"
#include "engine/base/watch.h"
#include "engine/ui/widget.h"
#include "game/notebook/book_page.h"
#include "game/notebook/dialogue_history_book.h"
#include "game/notebook/journal_book.h"
#include "game/notebook/map_book.h"
#include "game/notebook/monk_notes_book.h"
#include "game/notebook/recipes_book.h"
#include "platform/win32/msvcrt_stdio.h"

namespace {

// A temporary file named for the books' own streams, removed with it.
class TempFile {
 public:
  TempFile() {
    std::error_code error;
    m_path = (std::filesystem::temp_directory_path(error) / "orvex_booksXXXXXX").string();
    const int fd = mkstemp(m_path.data());
    if (fd < 0)
      m_path.clear();
    else
      close(fd);
  }
  ~TempFile() {
    if (!m_path.empty()) unlink(m_path.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Copies the rest of one stream into another: host to host bytes. Counts
// the bytes copied.
bool CopyRest(FILE* from, FILE* to, long& copied) {
  char buffer[4096];
  size_t read = 0;
  copied = 0;
  while ((read = std::fread(buffer, 1, sizeof(buffer), from)) > 0) {
    if (std::fwrite(buffer, 1, read, to) != read) return false;
    copied += static_cast<long>(read);
  }
  return !std::ferror(from) && std::fflush(to) == 0;
}

// The five books, in tab order.
struct CShelf {
  CJournalBook journal;
  CRecipesBook recipes;
  CMonkNotesBook notes;
  CMapBook map;
  CDialogueHistoryBook history;

  std::array<CBook*, CAtelierBooks::kBookCount> All() { return {&journal, &recipes, &notes, &map, &history}; }
};

// Saves written before the monk's notes, the map and the dialogue history
// were in the notebook end after the journal and the recipes.
constexpr int32_t kBooksOfOldSaves = 2;

// Reads the book records of `size` bytes into the shelf: the number of
// books read, or -1 when the records are damaged (cut short inside a
// record, or bytes after the last book).
int32_t ReadShelf(CShelf& shelf, win32::FILE* in, long size) {
  int32_t read = 0;
  for (CBook* book : shelf.All()) {
    if (read == kBooksOfOldSaves && long(win32::ftell(in)) == size) return read;
    if (!book->Load(in)) return -1;
    ++read;
  }
  return long(win32::ftell(in)) == size ? read : -1;
}

class CNotebookBooks : public CAtelierBooks {
 public:
  void SetParent(CWidgetContainer* root) override {
    for (CBook* book : m_shelf.All()) book->SetParent(root);
  }
  bool IsOpen(int32_t index) override {
    CBook* book = Book(index);
    return book && book->IsOpen();
  }
  bool Open(int32_t index, int32_t spread) override {
    CBook* book = Book(index);
    return book && !book->IsOpen() && book->Open(spread);
  }
  void Close(int32_t index) override {
    if (CBook* book = Book(index)) book->Close();
  }
  void Previous(int32_t index) override {
    if (CBook* book = Book(index)) book->Previous();
  }
  void Next(int32_t index) override {
    if (CBook* book = Book(index)) book->Next();
  }
  int32_t CountEnabledSpreads(int32_t index) override {
    CBook* book = Book(index);
    return book ? book->CountEnabledSpreads() : 0;
  }
  // The dialogue history answers its 1-based sub-page as its current
  // spread; the other books a 0-based spread.
  void GetPosition(int32_t index, int32_t& current, int32_t& first, int32_t& last) override {
    CBook* book = Book(index);
    if (!book) return CAtelierBooks::GetPosition(index, current, first, last);
    current = book->GetCurrentSpread() + (index == kHistory ? 0 : 1);
    first = book->GetFirstEnabledSpread();
    last = book->GetLastEnabledSpread();
  }
  bool AcceptsSheet(int32_t index, const std::string& object) override {
    switch (index) {
      case kJournal: return CJournalBook::AcceptsSheet(object);
      case kRecipes: return CRecipesBook::AcceptsSheet(object);
      case kMonkNotes: return CMonkNotesBook::AcceptsSheet(object);
      case kMap: return CMapBook::AcceptsSheet(object);
      default: return false;
    }
  }
  int32_t EnableSpreadForSheet(int32_t index, const std::string& object) override {
    switch (index) {
      case kJournal: return m_shelf.journal.EnableSpreadForSheet(object);
      case kRecipes: return m_shelf.recipes.EnableSpreadForSheet(object);
      case kMonkNotes: return m_shelf.notes.EnableSpreadForSheet(object);
      case kMap: return m_shelf.map.EnableSpreadForSheet(object);
      default: return -1;
    }
  }
  void SetPageEnabled(int32_t index, int32_t page, bool enabled) override {
    if (CBookPage* target = Page(index, page)) target->SetEnabled(enabled);
  }
  bool IsPageEnabled(int32_t index, int32_t page) override {
    CBookPage* target = Page(index, page);
    return target && target->IsEnabled();
  }
  void SetJournalPageVar(int32_t page, const char* name, int32_t value) override {
    CBookPage* target = Page(kJournal, page);
    if (target && name) target->SetVar(name, value);
  }
  int32_t GetJournalPageVar(int32_t page, const char* name) override {
    CBookPage* target = Page(kJournal, page);
    return target && name ? target->GetVar(name) : 0;
  }
  void SetCurrentSpread(int32_t index, int32_t spread) override {
    if (CBook* book = Book(index)) book->SetCurrentSpread(spread);
  }
  void ResetAll() override {
    for (CBook* book : m_shelf.All()) book->ResetAll();
  }
  void Update(int32_t ms) override {
    for (CBook* book : m_shelf.All())
      if (book->IsOpen()) book->Update(ms);
  }
  void Draw() override {
    for (CBook* book : m_shelf.All())
      if (book->IsOpen()) book->Draw();
  }
  void OnEvent(CWidget* widget, int32_t kind, int32_t argument) override {
    // A page's script may start a new game, which deletes the play windows
    // the workshop borrowed: no book hears of a window that went.
    const CWatch<CWidgetBase> watched(widget);
    for (CBook* book : m_shelf.All()) {
      if (book->IsOpen()) book->OnEvent(widget, kind, argument);
      if (widget && !watched) return;
    }
  }
  // The books write their records on the engine's streams: they pass
  // through a temporary file.
  bool Save(FILE* file) override {
    TempFile temp;
    if (temp.Path().empty()) return false;
    win32::FILE* out = win32::fopen(temp.Path().c_str(), "wb");
    if (!out) return false;
    bool ok = true;
    for (CBook* book : m_shelf.All()) ok = ok && book->Save(out);
    ok = win32::fclose(out) == 0 && ok;
    FILE* in = ok ? std::fopen(temp.Path().c_str(), "rb") : nullptr;
    long copied = 0;
    ok = in && CopyRest(in, file, copied);
    if (in) std::fclose(in);
    return ok;
  }
  // The book records are the rest of the chunk. They are read into books
  // of their own first, so that damaged records change nothing; a save
  // from before the last three books leaves them empty.
  bool Load(FILE* file) override {
    TempFile temp;
    FILE* out = temp.Path().empty() ? nullptr : std::fopen(temp.Path().c_str(), "wb");
    long size = 0;
    bool ok = out && CopyRest(file, out, size);
    if (out) std::fclose(out);
    int32_t read = -1;
    if (ok) {
      auto scratch = std::make_unique<CShelf>();
      read = ReadRecords(*scratch, temp.Path(), size);
    }
    if (read < 0) {
      LogMessage("Erreur( CAtelier \\ LoadWorkshopState ) : livres du carnet endommages !");
      return false;
    }
    ReadRecords(m_shelf, temp.Path(), size);
    const auto books = m_shelf.All();
    for (int32_t index = read; index < kBookCount; ++index) {
      CBook* book = books[static_cast<size_t>(index)];
      book->Close();
      book->ResetAll();
      book->SetCurrentSpread(0);
    }
    return true;
  }

 private:
  static int32_t ReadRecords(CShelf& shelf, const std::string& path, long size) {
    win32::FILE* in = win32::fopen(path.c_str(), "rb");
    if (!in) return -1;
    const int32_t read = ReadShelf(shelf, in, size);
    win32::fclose(in);
    return read;
  }
  CBook* Book(int32_t index) {
    return index >= 0 && index < kBookCount ? m_shelf.All()[static_cast<size_t>(index)] : nullptr;
  }
  // Page n (1-based) of a book; null outside it.
  CBookPage* Page(int32_t index, int32_t page) {
    switch (index) {
      case kJournal: return page >= 1 && page <= CJournalBook::kPages ? &m_shelf.journal.Page(page) : nullptr;
      case kRecipes: return page >= 1 && page <= CRecipesBook::kPages ? &m_shelf.recipes.Page(page) : nullptr;
      case kMonkNotes: return page == 1 || page == 2 ? &m_shelf.notes.Page(page) : nullptr;
      case kMap: return page == 1 ? &m_shelf.map.Page() : nullptr;
      case kHistory: return page == 1 ? &m_shelf.history.Page() : nullptr;
      default: return nullptr;
    }
  }

  CShelf m_shelf;
};

}  // namespace

void InstallNotebookBooks() {
  // Made at first use and kept for the whole program, as the workshop's
  // other state is.
  static CNotebookBooks* books = new CNotebookBooks();
  SetAtelierBooks(books);
}
