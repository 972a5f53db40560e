// The directory picker: a list of the directories from the root down to the
// open directory and its subdirectories, a box of the mounted file systems and
// a list of the open directory's files, shown for the main window's Select
// button. The open directory, not a merely selected entry, is the answer.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace kav {
class Env;
}

namespace kav::ui {

class TOpenDirectoryDlg : public TModalDialog {
  Q_OBJECT
 public:
  // The open directory starts as the program's current directory.
  explicit TOpenDirectoryDlg(Env& env, QWidget* parent = nullptr);
  TOpenDirectoryDlg();  // on the system's Env

  // The open directory: an absolute path, "/" for the root, no trailing '/'.
  const std::string& Directory() const { return directory_; }

  // Makes `directory` (absolute) the open directory and the program's current
  // directory and rebuilds the lists. Raises EInOutError when it cannot be
  // made the current directory; everything then stays as it was.
  void OpenDirectory(const std::string& directory);

  // What the directory label shows for `path` in `width` pixels: the whole
  // path when it fits, otherwise the leading directories replaced by "...".
  static QString ShortenedPath(const QString& path, const QFontMetrics& metrics, int width);

  // A mounted file system of the drive box: where it is mounted and its type.
  struct Volume {
    std::string root;
    QString type;
  };
  // The mounted file systems (QStorageInfo); tests put stand-ins here.
  static std::function<std::vector<Volume>()> MountedVolumes;

  QLabel* Label1;
  QLabel* DirectoryName;
  QLabel* Label2;
  QListWidget* DirectoryListBox1;
  QLabel* Label3;
  QListWidget* FileListBox1;
  QLabel* Label4;
  QComboBox* DriveComboBox1;
  TBitBtn* OKBtn;
  TBitBtn* CancelBtn;
  TBitBtn* BitBtn1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Rebuild();
  void FillDirectoryList();
  void FillFileList();
  void FillDriveBox();
  int VolumeIndexOf(const std::string& path) const;
  void EntryDoubleClicked(QListWidgetItem* item);
  void DriveChosen(int index);
  // Opens a directory the user chose; a failure goes to the error box.
  void OpenChosen(const std::string& directory);

  Env& env_;
  std::string directory_;
  std::vector<Volume> volumes_;
  std::map<std::string, std::string> last_opened_;  // volume root -> directory
};

// The one instance, created at program start.
extern TOpenDirectoryDlg* OpenDirectoryDlg;

// The main window's Select button: shows the picker with the caption "Select
// directory" and, on OK, puts the open directory into `directory_box` as it
// is.
void DirButtonClick(QLineEdit* directory_box);

}  // namespace kav::ui
