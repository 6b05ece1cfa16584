#include "platform/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/common/Result.h"
#include "platform/DialogParent.h"

namespace morvane {

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  return parts;
}

// The extension a pattern names when it is a plain "*.ext", else "".
std::string PlainExtension(const std::string& pattern) {
  if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return {};
  const std::string ext = pattern.substr(2);
  if (ext.find_first_of("*?[]. ") != std::string::npos) return {};
  return ext;
}

const char* const kWorkbookDescription = "Microsoft Excel File (*.xlsx)";

QString PathToQt(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string PathFromQt(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::size_t NameStart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

ScriptedFileDialogs*& CurrentScript() {
  static ScriptedFileDialogs* current = nullptr;
  return current;
}

}  // namespace

std::vector<TFilterEntry> ParseFilter(const std::string& filter) {
  std::vector<TFilterEntry> entries;
  if (Trim(filter).empty()) return entries;
  const std::vector<std::string> parts = Split(filter, '|');
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    TFilterEntry entry;
    entry.Description = Trim(parts[i]);
    if (i + 1 < parts.size()) {
      for (const std::string& p : Split(parts[i + 1], ';')) {
        const std::string pattern = Trim(p);
        if (!pattern.empty()) entry.Patterns.push_back(pattern);
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<TFilterEntry> OfferedFilter(const std::string& filter) {
  std::vector<TFilterEntry> entries = ParseFilter(filter);
  for (TFilterEntry& entry : entries) {
    bool mapped = false;
    for (std::string& pattern : entry.Patterns) {
      if (Lower(pattern) == "*.xls") {
        pattern = "*.xlsx";
        mapped = true;
      }
    }
    if (mapped && entry.Patterns.size() == 1) entry.Description = kWorkbookDescription;
  }
  return entries;
}

std::string OfferedDefaultExt(const std::string& defaultExt) {
  std::string ext = Trim(defaultExt);
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (Lower(ext) == "xls") ext = "xlsx";
  return ext;
}

QStringList QtNameFilters(const std::vector<TFilterEntry>& entries) {
  QStringList filters;
  for (const TFilterEntry& entry : entries) {
    // Qt reads the patterns from the parenthesised tail, so any pattern list the
    // description carries is replaced by the real one.
    std::string description = entry.Description;
    if (!description.empty() && description.back() == ')') {
      const auto open = description.rfind('(');
      if (open != std::string::npos) description = Trim(description.substr(0, open));
    }
    QStringList patterns;
    for (const std::string& p : entry.Patterns) {
      // "*.*" means every file, also those without a dot in their name.
      patterns << (p == "*.*" ? QStringLiteral("*") : QString::fromStdString(p));
    }
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    const QString list = patterns.join(' ');
    filters << (description.empty() ? list
                                    : QString::fromStdString(description) + " (" + list + ")");
  }
  return filters;
}

namespace {

// The extension of the name part of `path` (no dot), or "" when it has none.
std::string NameExtension(const std::string& path) {
  const std::string name = path.substr(NameStart(path));
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool EntryMatches(const TFilterEntry& entry, const std::string& path) {
  const QString name = PathToQt(path.substr(NameStart(path)));
  for (const std::string& pattern : entry.Patterns) {
    const QString wildcard = pattern == "*.*" ? QStringLiteral("*") : QString::fromStdString(pattern);
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(wildcard),
                                QRegularExpression::CaseInsensitiveOption);
    if (re.match(name).hasMatch()) return true;
  }
  return false;
}

// An entry that names exactly this extension with a plain "*.ext" pattern.
int EntryForExtension(const std::vector<TFilterEntry>& offered, const std::string& ext) {
  if (ext.empty()) return 0;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    for (const std::string& pattern : offered[i].Patterns) {
      if (Lower(PlainExtension(pattern)) == Lower(ext)) return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

}  // namespace

std::string SaveExtension(const std::vector<TFilterEntry>& offered, int filterIndex,
                          const std::string& defaultExt) {
  if (filterIndex >= 1 && filterIndex <= static_cast<int>(offered.size())) {
    const TFilterEntry& entry = offered[filterIndex - 1];
    if (entry.Patterns.size() == 1) {
      const std::string own = PlainExtension(entry.Patterns.front());
      if (!own.empty()) return own;
    }
  }
  return OfferedDefaultExt(defaultExt);
}

TSaveName AgreeSaveName(const std::string& path, const std::vector<TFilterEntry>& offered, int filterIndex,
                        const std::string& defaultExt) {
  TSaveName result{path, filterIndex};
  const std::size_t nameStart = NameStart(path);
  if (nameStart >= path.size()) return result;
  // "rat1." asks for no particular type: the dots go before an extension is added.
  while (result.Path.size() > nameStart + 1 && result.Path.back() == '.') result.Path.pop_back();
  const bool haveEntry = filterIndex >= 1 && filterIndex <= static_cast<int>(offered.size());
  const std::string ext = SaveExtension(offered, filterIndex, defaultExt);
  std::string typed = NameExtension(result.Path);
  // No program here writes the old binary workbook: ".xls" asks for ".xlsx".
  if (Lower(typed) == "xls" && (Lower(ext) == "xlsx" || EntryForExtension(offered, "xlsx") > 0)) {
    result.Path += "x";
    typed += "x";
  }
  if (typed.empty()) {
    if (!ext.empty()) result.Path += "." + ext;
    return result;
  }
  // A name the chosen type accepts is kept.
  if (haveEntry ? EntryMatches(offered[filterIndex - 1], result.Path) : Lower(typed) == Lower(ext) || ext.empty()) {
    return result;
  }
  // A name asking for another type that is offered: that type is written.
  if (const int other = EntryForExtension(offered, typed); other > 0) {
    result.FilterIndex = other;
    return result;
  }
  // Any other name gets the chosen type's extension.
  if (!ext.empty()) result.Path += "." + ext;
  return result;
}

std::string CompleteSaveName(const std::string& path, const std::vector<TFilterEntry>& offered,
                             int filterIndex, const std::string& defaultExt) {
  return AgreeSaveName(path, offered, filterIndex, defaultExt).Path;
}

namespace {

// Asks "<path> already exists.\nDo you want to replace it?" when `path` is an
// existing file; true when it does not exist or the answer is OK.
bool AgreeToReplace(const std::string& path) {
  std::error_code error;
  const std::filesystem::path p(path);
  if (!std::filesystem::exists(p, error) || std::filesystem::is_directory(p, error)) return true;
  return MessageBox(path + " already exists.\nDo you want to replace it?", kMessageCaption, Buttons::OkCancel) ==
         Answer::Ok;
}

}  // namespace

bool TFileDialog::Execute() {
  // The title is the present caller's: the next one starts from the default.
  struct TitleReset {
    std::string& title;
    ~TitleReset() { title.clear(); }
  } titleReset{Title};
  const std::vector<TFilterEntry> offered = OfferedFilter(Filter);
  std::string chosen;
  int index = FilterIndex;
  if (ScriptedFileDialogs* script = ScriptedFileDialogs::Current()) {
    // A script answers for the whole dialog, its replace question included.
    const std::optional<ScriptedFileDialogs::Reply> reply = script->Respond(*this);
    if (!reply) return false;
    chosen = reply->Path;
    if (reply->FilterIndex > 0) index = reply->FilterIndex;
  } else {
    if (!QApplication::instance()) return false;
    // Owned by the window in front (DialogParent), which may be destroyed
    // while the dialog is open; the guard tells whether the dialog still
    // exists afterwards.
    QPointer<QFileDialog> dialog = MakeQtDialog(DialogParent());
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) return false;
    const QStringList files = dialog->selectedFiles();
    const qsizetype selected = dialog->nameFilters().indexOf(dialog->selectedNameFilter());
    delete dialog.data();
    if (!accepted || files.isEmpty() || files.front().isEmpty()) return false;
    chosen = PathFromQt(files.front());
    if (selected >= 0) index = static_cast<int>(selected) + 1;
  }
  if (save_) {
    const TSaveName agreed = AgreeSaveName(chosen, offered, index, DefaultExt);
    chosen = agreed.Path;
    index = agreed.FilterIndex;
  }
  FileName = chosen;
  FilterIndex = index;
  return true;
}

namespace {

// The save dialog settles the name before it accepts it and asks itself about
// replacing the file really written (Qt's own question would be about the
// name as typed, or about none).
class AgreeingSaveDialog : public QFileDialog {
 public:
  AgreeingSaveDialog(QWidget* parent, std::vector<TFilterEntry> offered, std::string defaultExt, bool confirm)
      : QFileDialog(parent), offered_(std::move(offered)), defaultExt_(std::move(defaultExt)), confirm_(confirm) {}

  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && !files.front().isEmpty() && !QFileInfo(files.front()).isDir()) {
      const QStringList names = nameFilters();
      const int index = static_cast<int>(names.indexOf(selectedNameFilter())) + 1;
      const TSaveName agreed = AgreeSaveName(PathFromQt(files.front()), offered_, index, defaultExt_);
      if (confirm_ && !AgreeToReplace(agreed.Path)) return;  // back to the dialog
      // Choosing a filter rewrites the typed extension, so the name is set after it.
      if (agreed.FilterIndex != index && agreed.FilterIndex >= 1 && agreed.FilterIndex <= names.size()) {
        selectNameFilter(names[agreed.FilterIndex - 1]);
      }
      selectFile(PathToQt(agreed.Path));
    }
    QFileDialog::accept();
  }

 private:
  std::vector<TFilterEntry> offered_;
  std::string defaultExt_;
  bool confirm_;
};

}  // namespace

QFileDialog* TFileDialog::MakeQtDialog(QWidget* parent) const {
  QFileDialog* dialog = save_ ? new AgreeingSaveDialog(parent, OfferedFilter(Filter), DefaultExt, ConfirmOverwrite)
                              : new QFileDialog(parent);
  KeepAboveParent(dialog);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(save_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The save dialog asks about replacing a file itself (AgreeingSaveDialog).
  if (save_) dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog->setFileMode(save_ ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!Title.empty()) dialog->setWindowTitle(QString::fromStdString(Title));

  const std::vector<TFilterEntry> offered = OfferedFilter(Filter);
  const QStringList names = QtNameFilters(offered);
  int index = FilterIndex;
  if (!names.isEmpty()) {
    dialog->setNameFilters(names);
    if (index < 1 || index > names.size()) index = 1;
    dialog->selectNameFilter(names[index - 1]);
  }
  if (!InitialDir.empty()) dialog->setDirectory(PathToQt(InitialDir));

  if (save_) {
    // Qt appends the suffix before it asks about overwriting, so it must know
    // the one the selected filter implies; it follows the user's filter choice.
    const std::string defaultExt = DefaultExt;
    QFileDialog* raw = dialog;
    raw->setDefaultSuffix(QString::fromStdString(SaveExtension(offered, index, defaultExt)));
    QObject::connect(raw, &QFileDialog::filterSelected, raw, [raw, offered, names, defaultExt](const QString& f) {
      const qsizetype i = names.indexOf(f);
      if (i >= 0) {
        raw->setDefaultSuffix(
            QString::fromStdString(SaveExtension(offered, static_cast<int>(i) + 1, defaultExt)));
      }
    });
  }
  if (!FileName.empty()) {
    std::string proposed = FileName;
    if (save_) proposed = CompleteSaveName(proposed, offered, index, DefaultExt);
    dialog->selectFile(PathToQt(proposed));
  }
  return dialog;
}

bool ChooseFileToAppendTo(TSaveDialog& dialog) {
  const bool confirm = dialog.ConfirmOverwrite;
  dialog.ConfirmOverwrite = false;
  const bool chosen = dialog.Execute();
  dialog.ConfirmOverwrite = confirm;
  if (!chosen) return false;
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::path(dialog.FileName), error)) return true;
  return MessageBox(dialog.FileName + " already exists.\nDo you want to append to it?", "Append",
                    Buttons::OkCancel) == Answer::Ok;
}

TOpenDialog& SharedOpenDialog() {
  static TOpenDialog dialog;
  return dialog;
}

TSaveDialog& SharedSaveDialog() {
  static TSaveDialog dialog;
  return dialog;
}

void ResetSharedDialogs() {
  SharedOpenDialog() = TOpenDialog();
  SharedSaveDialog() = TSaveDialog();
}

ScriptedFileDialogs::ScriptedFileDialogs(ScriptMode mode) : mode_(mode), previous_(CurrentScript()) {
  CurrentScript() = this;
}

ScriptedFileDialogs::~ScriptedFileDialogs() {
  CurrentScript() = previous_;
  if (mode_ == ScriptMode::Strict && !queue_.empty()) {
    ReportScriptFailure(std::to_string(queue_.size()) + " expected file dialog(s) never run");
  }
}

ScriptedFileDialogs* ScriptedFileDialogs::Current() { return CurrentScript(); }

void ScriptedFileDialogs::QueueFile(const std::string& path, int filterIndex) {
  queue_.push_back(Reply{path, filterIndex});
}

void ScriptedFileDialogs::QueueCancel() { queue_.push_back(std::nullopt); }

std::optional<ScriptedFileDialogs::Reply> ScriptedFileDialogs::Respond(const TFileDialog& d) {
  TDialogCall call;
  static_cast<TFileDialogSettings&>(call) = d;
  call.Save = d.IsSaveDialog();
  calls_.push_back(std::move(call));
  if (queue_.empty()) {
    if (mode_ == ScriptMode::Strict) {
      ReportScriptFailure(std::string("unexpected ") + (d.IsSaveDialog() ? "save" : "open") +
                          " dialog (title \"" + d.Title + "\", filter \"" + d.Filter + "\")");
    }
    return std::nullopt;
  }
  std::optional<Reply> reply = queue_.front();
  queue_.pop_front();
  return reply;
}

RealFileDialogs::RealFileDialogs() : saved_(CurrentScript()) { CurrentScript() = nullptr; }
RealFileDialogs::~RealFileDialogs() { CurrentScript() = saved_; }

}  // namespace morvane
