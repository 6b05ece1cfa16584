#pragma once
// The open and save file dialogs that the windows share.
//
// A dialog keeps its settings between uses: what one caller leaves in
// FileName, DefaultExt, Filter, FilterIndex or InitialDir is what the next
// caller finds unless it sets them itself. Title belongs to one use only:
// Execute() puts it back to empty (the dialog's own "Open" or "Save As"
// title) whatever the answer, so a caller that sets none never shows another
// caller's. Execute() shows the dialog over the window in front, stay-on-top
// tool windows included (DialogParent.h), and, when the user chose a file, puts
// its path into FileName and the chosen filter into FilterIndex (1-based) and
// returns true; Cancel returns false and changes nothing else.
//
// Filter is written "Description|*.ext|Description 2|*.a;*.b". Patterns match
// names in any letter case ("*.odf" also lists "RAT1.ODF"); "*.*" lists every
// file. No program here writes the old binary Excel format, so a filter entry
// naming "*.xls" is offered as "Microsoft Excel File (*.xlsx)" and a default
// extension "xls" as "xlsx".
//
// A saved file's name and its format agree. The save dialog settles the name
// before it accepts it (so that "Do you want to replace it?" is asked about the
// file really written): a name the chosen filter accepts is kept ("*.*"
// accepts any); a name whose extension another offered filter names keeps its
// name and that filter becomes FilterIndex; any other name, with an extension
// or none, gets the chosen type's extension appended ("rsp.txt" in a workbook
// dialog becomes "rsp.txt.xlsx"). The chosen type's extension is the selected
// filter's own one when it names a single "*.ext", else DefaultExt. A name
// ending ".xls" where the workbook is offered becomes ".xlsx". So a caller may
// choose the format by FilterIndex or by the name's extension alike.
//
// ScriptedFileDialogs replaces the real dialogs while it lives (scopes nest):
// each Execute() is recorded with the settings it was called with and answered
// from a queue of paths or cancels. In strict mode an unexpected dialog, or an
// answer never asked for, is reported through the script failure handler.
//
// Contracts
//  - Execute() never throws; false means cancelled and then only Title is
//    changed (back to empty).
//  - The pure helpers (ParseFilter, OfferedFilter, SaveExtension,
//    AgreeSaveName, CompleteSaveName ...) touch no file and no window; any thread.
//  - Shared dialogs live for the process; dialogs and scripts are used on the
//    GUI thread, and scripts are destroyed in reverse order of creation.
//  - MakeQtDialog() hands ownership of the new dialog to the caller (or its
//    parent).
#include <QStringList>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

class QFileDialog;
class QWidget;

namespace morvane {

struct TFilterEntry {
  std::string Description;
  std::vector<std::string> Patterns;
  bool operator==(const TFilterEntry&) const = default;
};

// "Desc|*.a;*.b|Desc2|*.c" -> entries. A description without patterns is kept
// with an empty pattern list.
std::vector<TFilterEntry> ParseFilter(const std::string& filter);
// The entries as the dialog offers them ("*.xls" becomes the workbook entry).
std::vector<TFilterEntry> OfferedFilter(const std::string& filter);
// The default extension as the dialog uses it: no leading dot, "xls" -> "xlsx".
std::string OfferedDefaultExt(const std::string& defaultExt);
// Qt name filters for the entries ("Config file (*.odf)").
QStringList QtNameFilters(const std::vector<TFilterEntry>& entries);
// The extension the save dialog appends for the entry at filterIndex (1-based), or "".
std::string SaveExtension(const std::vector<TFilterEntry>& offered, int filterIndex,
                          const std::string& defaultExt);
// The saved path and filter as the save dialog returns them (the rule above).
struct TSaveName {
  std::string Path;
  int FilterIndex = 1;
  bool operator==(const TSaveName&) const = default;
};
TSaveName AgreeSaveName(const std::string& path, const std::vector<TFilterEntry>& offered, int filterIndex,
                        const std::string& defaultExt);
// AgreeSaveName's path alone.
std::string CompleteSaveName(const std::string& path, const std::vector<TFilterEntry>& offered,
                             int filterIndex, const std::string& defaultExt);

// What a caller sets before Execute() (and what Execute() leaves behind).
struct TFileDialogSettings {
  std::string Title;
  std::string FileName;
  std::string DefaultExt;
  std::string Filter;
  int FilterIndex = 1;  // 1-based
  std::string InitialDir;
  // Save dialog: ask before a chosen existing file is replaced (off for a
  // caller that adds to the file it chooses).
  bool ConfirmOverwrite = true;
};

class TFileDialog : public TFileDialogSettings {
 public:
  bool Execute();
  bool IsSaveDialog() const { return save_; }

  // The Qt dialog Execute() runs for the present settings, not shown. The
  // caller owns it; with a parent, it must expect the parent to delete it.
  QFileDialog* MakeQtDialog(QWidget* parent = nullptr) const;

 protected:
  explicit TFileDialog(bool save) : save_(save) {}

 private:
  bool save_;
};

class TOpenDialog : public TFileDialog {
 public:
  TOpenDialog() : TFileDialog(false) {}
};

class TSaveDialog : public TFileDialog {
 public:
  TSaveDialog() : TFileDialog(true) {}
};

// Runs `dialog` to choose a file that is added to, not replaced: the dialog's
// own "Do you want to replace it?" is left out for this use and, when the
// chosen file exists, the user is asked "<path> already exists.\nDo you want
// to append to it?" (OK appends, Cancel stops). True when a file was chosen
// and appending agreed; the path is in dialog.FileName.
bool ChooseFileToAppendTo(TSaveDialog& dialog);

// The application's one open dialog and one save dialog (the frame's
// OpenDialog and SaveDialog name these). They live for the whole process.
TOpenDialog& SharedOpenDialog();
TSaveDialog& SharedSaveDialog();
// Puts both back to their settings at start-up (used between tests).
void ResetSharedDialogs();

// One Execute() as a script saw it: the settings at the moment of the call.
struct TDialogCall : TFileDialogSettings {
  bool Save = false;
};

class ScriptedFileDialogs {
 public:
  explicit ScriptedFileDialogs(ScriptMode mode = ScriptMode::Strict);
  ~ScriptedFileDialogs();
  ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
  ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

  // The next dialog returns `path`; filterIndex > 0 also picks that filter.
  void QueueFile(const std::string& path, int filterIndex = 0);
  // The next dialog is cancelled.
  void QueueCancel();

  const std::vector<TDialogCall>& Calls() const { return calls_; }
  std::size_t Pending() const { return queue_.size(); }

  struct Reply {
    std::string Path;
    int FilterIndex = 0;
  };
  // Used by Execute(): the script installed now, or null.
  static ScriptedFileDialogs* Current();
  std::optional<Reply> Respond(const TFileDialog& dialog);

 private:
  ScriptMode mode_;
  std::deque<std::optional<Reply>> queue_;
  std::vector<TDialogCall> calls_;
  ScriptedFileDialogs* previous_;
};

// Lets the real dialogs run for one scope even under a script (for tests of
// the dialogs themselves).
class RealFileDialogs {
 public:
  RealFileDialogs();
  ~RealFileDialogs();
  RealFileDialogs(const RealFileDialogs&) = delete;
  RealFileDialogs& operator=(const RealFileDialogs&) = delete;

 private:
  ScriptedFileDialogs* saved_;
};

}  // namespace morvane
