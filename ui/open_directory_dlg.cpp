/*
 * Builds the modal directory picker and keeps its widgets in step with one open directory, held in
 * directory_. A double click in the directory list or a choice in the drive box goes through
 * OpenChosen to OpenDirectory, which changes the program's current directory, records the path as
 * the last one open on its volume, and rebuilds label, lists and drive selection. The volumes in
 * volumes_ match the rows of the drive box one to one and are read again at each showing. Paths
 * are held as byte strings and converted for display. DirButtonClick runs the dialog and takes the
 * open directory over on OK.
 */
#include "ui/open_directory_dlg.h"

#include <QApplication>
#include <QPainter>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <memory>

#include "engine/errors.h"
#include "platform/env.h"
#include "ui/dialog_look.h"

namespace kav::ui {

// Null until the program start creates the dialog, which must happen before DirButtonClick runs.
TOpenDirectoryDlg* OpenDirectoryDlg = nullptr;

std::function<std::vector<TOpenDirectoryDlg::Volume>()> TOpenDirectoryDlg::MountedVolumes = [] {
  std::vector<Volume> volumes;
  for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
    // A volume that is not mounted and ready, such as a drive without a medium, is left out of the
    // box.
    if (info.isValid() && info.isReady())
      volumes.push_back({ToBytes(info.rootPath()), QString::fromLatin1(info.fileSystemType())});
  }
  return volumes;
};

namespace {

// Data kept with each directory list entry by FillDirectoryList: its full path as bytes, read back
// on a double click, and its depth below the root, read by the delegate.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentPerLevel = 8;

// Indents each entry of the directory list by its depth below the root.
class TreeIndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted(option);
    // Only the left edge moves, so the right edge stays in place: an entry at level 3 starts 24
    // pixels in and has 24 pixels less to draw in.
    shifted.rect.setLeft(option.rect.left() + kIndentPerLevel * index.data(kLevelRole).toInt());
    QStyledItemDelegate::paint(painter, shifted, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The width grows by the same indent that paint applies, so that the list reserves room for
    // deep entries; the row height is fixed at 16 to match the icons.
    return {size.width() + kIndentPerLevel * index.data(kLevelRole).toInt(), 16};
  }
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(geometry);
  return label;
}

// "/a/b" + "c" -> "/a/b/c"; "/" + "c" -> "/c".
std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// The names in `directory` of the entries Env::OpenListing admits with
// `requested`, keeping only directories or only files, sorted without regard
// to case. A directory that cannot be listed gives none.
std::vector<std::string> Names(Env& env, const std::string& directory, bool directories) {
  std::vector<std::pair<QString, std::string>> keyed;  // shown text, name
  std::unique_ptr<Listing> listing;
  if (env.OpenListing(directory, "*", directories ? kAttrDirectory : 0, &listing) == kIoOk) {
    DirEntry entry;
    while (listing->Next(&entry)) {
      // Asking for directories does not by itself exclude plain files here, so the kind is tested
      // again for each entry. "." and ".." are dropped because the list shows the way up as its
      // own entries.
      const bool is_directory = (entry.attributes & kAttrDirectory) != 0;
      if (is_directory != directories || entry.name == "." || entry.name == "..") continue;
      keyed.emplace_back(FromBytes(entry.name), entry.name);
    }
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const int folded = a.first.compare(b.first, Qt::CaseInsensitive);
    // Names that differ only in case fall back to byte order, which keeps the order the same at
    // every rebuild: "README" comes before "Readme".
    return folded != 0 ? folded < 0 : a.second < b.second;
  });
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& [text, name] : keyed) names.push_back(std::move(name));
  return names;
}

// True when `path` is `root` or lies below it; both must come without a trailing '/'. The
// character after the prefix decides: "/home/user2" begins with "/home/user", but the next
// character is '2', so it is not under it. The root "/" needs its own case because in "/home" the
// character after it is 'h', not '/'.
bool IsUnder(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// An exact match on the type name picks the icon. Any other type gets the hard disk, including the
// empty one FillDriveBox gives to a "/" it adds itself.
QIcon DriveIcon(const QString& type) {
  QStyle* style = QApplication::style();
  static const QStringList kNetwork{"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p"};
  static const QStringList kOptical{"iso9660", "udf"};
  if (kNetwork.contains(type)) return style->standardIcon(QStyle::SP_DriveNetIcon);
  if (kOptical.contains(type)) return style->standardIcon(QStyle::SP_DriveCDIcon);
  return style->standardIcon(QStyle::SP_DriveHDIcon);
}

}  // namespace

TOpenDirectoryDlg::TOpenDirectoryDlg() : TOpenDirectoryDlg(*Env::Default()) {}

TOpenDirectoryDlg::TOpenDirectoryDlg(Env& env, QWidget* parent) : TModalDialog(parent), env_(env) {
  setObjectName("OpenDirectoryDlg");
  setWindowTitle("Open Directory");
  // The numbers are the widths of the four caption rectangles set below, so a changed caption or
  // width has to be changed in both places.
  QFont font = FittedDialogFont({{"Directory name :", 94},
                                 {"Directories :", 70},
                                 {"Files (not selectable) :", 127},
                                 {"Drives :", 45}},
                                true);
  font.setBold(true);
  setFont(font);
  setFixedSize(433, 256);

  Label1 = MakeLabel(this, "Label1", "Directory name :", {8, 8, 94, 13});
  DirectoryName = MakeLabel(this, "DirectoryName", "", {8, 24, 417, 13});
  Label2 = MakeLabel(this, "Label2", "Directories :", {8, 48, 70, 13});
  DirectoryListBox1 = new QListWidget(this);
  DirectoryListBox1->setObjectName("DirectoryListBox1");
  DirectoryListBox1->setGeometry(8, 64, 217, 145);
  DirectoryListBox1->setItemDelegate(new TreeIndentDelegate(DirectoryListBox1));
  DirectoryListBox1->setIconSize({16, 16});
  Label3 = MakeLabel(this, "Label3", "Files (not selectable) :", {232, 48, 127, 13});
  FileListBox1 = new QListWidget(this);
  FileListBox1->setObjectName("FileListBox1");
  FileListBox1->setGeometry(232, 64, 193, 105);
  FileListBox1->setFont(QFont("Arial", 8));
  FileListBox1->setFocusPolicy(Qt::NoFocus);
  FileListBox1->setSelectionMode(QAbstractItemView::NoSelection);
  QPalette face = FileListBox1->palette();
  // The list is disabled further down and so draws with the Disabled colours; setting all three
  // groups gives it the same grey look in any state.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    face.setColor(group, QPalette::Base, face.color(group, QPalette::Button));
    face.setColor(group, QPalette::Text, Qt::gray);
  }
  FileListBox1->setPalette(face);
  FileListBox1->setEnabled(false);
  Label4 = MakeLabel(this, "Label4", "Drives :", {232, 176, 45, 13});
  DriveComboBox1 = new QComboBox(this);
  DriveComboBox1->setObjectName("DriveComboBox1");
  DriveComboBox1->setGeometry(232, 190, 193, 19);
  // Each list is named by its caption for assistive technology.
  DirectoryName->setAccessibleName("Directory name");
  DirectoryListBox1->setAccessibleName("Directories");
  FileListBox1->setAccessibleName("Files (not selectable)");
  DriveComboBox1->setAccessibleName("Drives");

  OKBtn = new TBitBtn(BitBtnKind::bkOK, this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setGeometry(67, 224, 77, 27);
  CancelBtn = new TBitBtn(BitBtnKind::bkCancel, this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setGeometry(171, 224, 77, 27);
  BitBtn1 = new TBitBtn(BitBtnKind::bkHelp, this);  // no help topic: does nothing
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(277, 224, 89, 25);

  // The captions take the width their text needs in the font at hand.
  for (QLabel* label : {Label1, Label2, Label3, Label4}) label->adjustSize();

  setTabOrder(OKBtn, CancelBtn);
  setTabOrder(CancelBtn, DirectoryListBox1);
  setTabOrder(DirectoryListBox1, DriveComboBox1);
  setTabOrder(DriveComboBox1, BitBtn1);
  DirectoryListBox1->setFocus();

  connect(DirectoryListBox1, &QListWidget::itemDoubleClicked, this,
          &TOpenDirectoryDlg::EntryDoubleClicked);
  // QComboBox emits activated for the user's choices only, so the setCurrentIndex calls in this
  // class do not lead back into DriveChosen.
  connect(DriveComboBox1, &QComboBox::activated, this, &TOpenDirectoryDlg::DriveChosen);

  std::string start;
  if (env_.GetCurrentDirectory(&start) == kIoOk && !start.empty() && start.front() == '/') {
    // "/home/user/" becomes "/home/user", the form IsUnder and Join expect; the size test keeps
    // "/" itself.
    if (start.size() > 1 && start.back() == '/') start.pop_back();
    directory_ = std::move(start);
  } else {
    directory_.assign(1, '/');
  }
  // Needs directory_ to be set already, and must itself precede VolumeIndexOf, which searches the
  // volumes_ it fills.
  FillDriveBox();
  if (int volume = VolumeIndexOf(directory_); volume >= 0)
    last_opened_[volumes_[volume].root] = directory_;
  Rebuild();
}

void TOpenDirectoryDlg::OpenDirectory(const std::string& directory) {
  // Comes before any member changes: if it raises, directory_, last_opened_ and the lists still
  // describe the previous directory.
  CheckIo(env_.SetCurrentDirectory(directory));
  directory_ = directory;
  if (int volume = VolumeIndexOf(directory_); volume >= 0)
    last_opened_[volumes_[volume].root] = directory_;
  Rebuild();
}

// Both user actions come through here so that an EInOutError ends in the error box and does not
// escape into Qt's event handling.
void TOpenDirectoryDlg::OpenChosen(const std::string& directory) {
  try {
    OpenDirectory(directory);
  } catch (const EInOutError& error) {
    // Put the drive box back on the drive of the directory still open.
    DriveComboBox1->setCurrentIndex(VolumeIndexOf(directory_));
    ShowErrorBox(FromBytes(error.what()));
  }
}

void TOpenDirectoryDlg::EntryDoubleClicked(QListWidgetItem* item) {
  // The path is copied out first because a successful open clears the list and deletes `item`; the
  // item must not be touched after OpenChosen.
  const QByteArray path = item->data(kPathRole).toByteArray();
  OpenChosen(path.toStdString());
}

void TOpenDirectoryDlg::DriveChosen(int index) {
  if (index < 0 || index >= static_cast<int>(volumes_.size())) return;
  if (index == VolumeIndexOf(directory_)) return;  // already on it
  const std::string& root = volumes_[index].root;
  // Returning to a volume reopens the directory last open there: after "/mnt/usb/photos" and a
  // change to "/", choosing "/mnt/usb" leads back to "/mnt/usb/photos". A volume not visited yet
  // opens at its root.
  auto last = last_opened_.find(root);
  OpenChosen(last != last_opened_.end() ? last->second : root);
}

void TOpenDirectoryDlg::showEvent(QShowEvent* event) {
  // What is on disk may have changed since the last showing.
  FillDriveBox();
  // Runs after FillDriveBox because it looks up the drive in the fresh volumes_. The open
  // directory itself is kept from the last showing, even one that was cancelled.
  Rebuild();
  TModalDialog::showEvent(event);
}

// Brings label, lists and drive selection in line with directory_. It does not read the mounted
// volumes again, so callers that need them current call FillDriveBox first.
void TOpenDirectoryDlg::Rebuild() {
  DirectoryName->setText(
      ShortenedPath(FromBytes(directory_), DirectoryName->fontMetrics(), DirectoryName->width()));
  FillDirectoryList();
  FillFileList();
  const QSignalBlocker blocker(DriveComboBox1);
  DriveComboBox1->setCurrentIndex(VolumeIndexOf(directory_));
}

void TOpenDirectoryDlg::FillDirectoryList() {
  QStyle* style = QApplication::style();
  const QIcon open_icon = style->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed_icon = style->standardIcon(QStyle::SP_DirClosedIcon);
  DirectoryListBox1->clear();
  auto add = [&](const QString& text, const std::string& path, int level, const QIcon& icon) {
    auto* item = new QListWidgetItem(icon, text, DirectoryListBox1);
    // Stored as bytes, so opening the entry does not depend on converting the shown text back.
    item->setData(kPathRole, QByteArray::fromStdString(path));
    item->setData(kLevelRole, level);
  };
  // The path from the root down to the open directory.
  add("/", "/", 0, open_icon);
  int level = 0;
  std::string path;
  // Each pass adds one component. For "/home/user" the first finds '/' at 5 and adds "home" with
  // path "/home" at level 1; the second finds none, takes the end at 10 and adds "user" with the
  // whole path at level 2. For "/" the loop does not run and level stays 0.
  for (std::size_t start = 1; start < directory_.size();) {
    std::size_t end = directory_.find('/', start);
    if (end == std::string::npos) end = directory_.size();
    path = directory_.substr(0, end);
    add(FromBytes(directory_.substr(start, end - start)), path, ++level, open_icon);
    start = end + 1;
  }
  // Up to here there is one row per level, so the level is also the row of the open directory. Its
  // subdirectories follow one level deeper.
  DirectoryListBox1->setCurrentRow(level);
  for (const std::string& name : Names(env_, directory_, true))
    add(FromBytes(name), Join(directory_, name), level + 1, closed_icon);
}

void TOpenDirectoryDlg::FillFileList() {
  FileListBox1->clear();
  for (const std::string& name : Names(env_, directory_, false)) {
    auto* item = new QListWidgetItem(FromBytes(name), FileListBox1);
    // Rows are 14 pixels high; the width of 0 claims no horizontal room for long names.
    item->setSizeHint({0, 14});
  }
}

void TOpenDirectoryDlg::FillDriveBox() {
  volumes_ = MountedVolumes();
  // With "/" present, VolumeIndexOf finds a volume for every absolute path, even if the system did
  // not report the root.
  if (std::none_of(volumes_.begin(), volumes_.end(), [](const Volume& v) { return v.root == "/"; }))
    volumes_.push_back({"/", QString()});
  // "/" sorts first.
  std::sort(volumes_.begin(), volumes_.end(),
            [](const Volume& a, const Volume& b) { return a.root < b.root; });
  // std::unique removes only neighbours, so this relies on the sort above. A mount point reported
  // twice leaves one entry.
  volumes_.erase(std::unique(volumes_.begin(), volumes_.end(),
                             [](const Volume& a, const Volume& b) { return a.root == b.root; }),
                 volumes_.end());
  const QSignalBlocker blocker(DriveComboBox1);
  DriveComboBox1->clear();
  // Rows are added in the order of volumes_, because DriveChosen uses the row number as an index
  // into it.
  for (const Volume& volume : volumes_)
    DriveComboBox1->addItem(DriveIcon(volume.type), FromBytes(volume.root));
  DriveComboBox1->setCurrentIndex(VolumeIndexOf(directory_));
}

// The longest root containing `path` wins, since mounts nest: with "/" and "/home" mounted,
// "/home/user" matches both and gives "/home". The result is -1 when no root contains the path.
int TOpenDirectoryDlg::VolumeIndexOf(const std::string& path) const {
  int best = -1;
  for (int i = 0; i < static_cast<int>(volumes_.size()); ++i) {
    if (IsUnder(path, volumes_[i].root) &&
        (best < 0 || volumes_[i].root.size() > volumes_[best].root.size()))
      best = i;
  }
  return best;
}

QString TOpenDirectoryDlg::ShortenedPath(const QString& path, const QFontMetrics& metrics,
                                         int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  // Drop leading directories one at a time: "/.../c/d", "/.../d".
  const QStringList parts = path.split('/', Qt::SkipEmptyParts);
  if (parts.size() <= 1) return path;  // nothing to leave out; cut at the edge
  // Tries the longest remainder first, so as much of the path as fits is kept: "/a/b/c/d" is tried
  // as "/.../b/c/d", then "/.../c/d", then "/.../d".
  for (int first = 1; first < parts.size(); ++first) {
    const QString candidate = "/.../" + parts.mid(first).join('/');
    if (metrics.horizontalAdvance(candidate) <= width) return candidate;
  }
  // Even the last name alone is too wide; it is returned all the same, so the result can exceed
  // `width`.
  return "/.../" + parts.value(parts.size() - 1);
}

void DirButtonClick(QLineEdit* directory_box) {
  // Replaces the caption the constructor set. Without OK the text box stays untouched, though the
  // directories opened meanwhile have already changed the program's current directory.
  OpenDirectoryDlg->setWindowTitle("Select directory");
  if (OpenDirectoryDlg->ShowModal() == mrOk)
    directory_box->setText(FromBytes(OpenDirectoryDlg->Directory()));
}

}  // namespace kav::ui
