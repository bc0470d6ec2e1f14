// The notebook's books as the workshop sees them: the journal and the
// recipes; the monk's notes, the map and the dialogue history answer as
// books with nothing to read until their classes exist.
#include "game/interface/atelier_books.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/base/log.h"
#include "game/notebook/book_page.h"
#include "game/notebook/journal_book.h"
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

// Copies the rest of one stream into another: host to host bytes.
bool CopyRest(FILE* from, FILE* to) {
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof(buffer), from)) > 0)
    if (std::fwrite(buffer, 1, read, to) != read) return false;
  return !std::ferror(from) && std::fflush(to) == 0;
}

class CNotebookBooks : public CAtelierBooks {
 public:
  void SetParent(CWidgetContainer* root) override {
    for (CBook* book : Books())
      if (book) book->SetParent(root);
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
  void GetPosition(int32_t index, int32_t& current, int32_t& first, int32_t& last) override {
    CBook* book = Book(index);
    if (!book) return CAtelierBooks::GetPosition(index, current, first, last);
    current = book->GetCurrentSpread() + 1;
    first = book->GetFirstEnabledSpread();
    last = book->GetLastEnabledSpread();
  }
  bool AcceptsSheet(int32_t index, const std::string& object) override {
    if (index == kJournal) return CJournalBook::AcceptsSheet(object);
    if (index == kRecipes) return CRecipesBook::AcceptsSheet(object);
    return false;
  }
  int32_t EnableSpreadForSheet(int32_t index, const std::string& object) override {
    if (index == kJournal) return m_journal.EnableSpreadForSheet(object);
    if (index == kRecipes) return m_recipes.EnableSpreadForSheet(object);
    return -1;
  }
  void SetPageEnabled(int32_t index, int32_t page, bool enabled) override {
    if (index == kJournal && page >= 1 && page <= CJournalBook::kPages) m_journal.Page(page).SetEnabled(enabled);
    if (index == kRecipes && page >= 1 && page <= CRecipesBook::kPages) m_recipes.Page(page).SetEnabled(enabled);
  }
  void SetJournalPageVar(int32_t page, const char* name, int32_t value) override {
    if (page >= 1 && page <= CJournalBook::kPages && name) m_journal.Page(page).SetVar(name, value);
  }
  int32_t GetJournalPageVar(int32_t page, const char* name) override {
    return page >= 1 && page <= CJournalBook::kPages && name ? m_journal.Page(page).GetVar(name) : 0;
  }
  void SetCurrentSpread(int32_t index, int32_t spread) override {
    if (CBook* book = Book(index)) book->SetCurrentSpread(spread);
  }
  void ResetAll() override {
    for (CBook* book : Books())
      if (book) book->ResetAll();
  }
  void Update(int32_t ms) override {
    for (CBook* book : Books())
      if (book && book->IsOpen()) book->Update(ms);
  }
  void Draw() override {
    for (CBook* book : Books())
      if (book && book->IsOpen()) book->Draw();
  }
  void OnEvent(CWidget* widget, int32_t kind, int32_t argument) override {
    for (CBook* book : Books())
      if (book && book->IsOpen()) book->OnEvent(widget, kind, argument);
  }
  // The books write their records on the engine's streams: they pass
  // through a temporary file.
  bool Save(FILE* file) override {
    TempFile temp;
    if (temp.Path().empty()) return false;
    win32::FILE* out = win32::fopen(temp.Path().c_str(), "wb");
    if (!out) return false;
    bool ok = true;
    for (CBook* book : Books()) ok = ok && (!book || book->Save(out));
    ok = win32::fclose(out) == 0 && ok;
    FILE* in = ok ? std::fopen(temp.Path().c_str(), "rb") : nullptr;
    ok = in && CopyRest(in, file);
    if (in) std::fclose(in);
    return ok;
  }
  // The book records are the rest of the chunk.
  bool Load(FILE* file) override {
    TempFile temp;
    FILE* out = temp.Path().empty() ? nullptr : std::fopen(temp.Path().c_str(), "wb");
    bool ok = out && CopyRest(file, out);
    if (out) std::fclose(out);
    win32::FILE* in = ok ? win32::fopen(temp.Path().c_str(), "rb") : nullptr;
    ok = in != nullptr;
    for (CBook* book : Books()) ok = ok && (!book || book->Load(in));
    if (in) win32::fclose(in);
    if (!ok) LogMessage("Erreur( CAtelier \\ LoadWorkshopState ) : livres du carnet endommages !");
    return ok;
  }

 private:
  CBook* Book(int32_t index) {
    if (index == kJournal) return &m_journal;
    if (index == kRecipes) return &m_recipes;
    return nullptr;
  }
  std::vector<CBook*> Books() { return {&m_journal, &m_recipes}; }

  CJournalBook m_journal;
  CRecipesBook m_recipes;
};

}  // namespace

void InstallNotebookBooks() {
  // Made at first use and kept for the whole program, as the workshop's
  // other state is.
  static CNotebookBooks* books = new CNotebookBooks();
  SetAtelierBooks(books);
}
