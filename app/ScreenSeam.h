// The screen seam and showing.
//
// TScreenSeam is the one door to everything that blocks or leaves the
// process (error box, message box, Yes/No question, modal showing, web
// pages). Production uses Qt's dialogs; tests install a scripted fake with
// TScopedSeam. Texts keep their carriage returns ("\r"); the production seam
// turns them into line breaks only when it draws them.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QTranslator>
#include <QWidget>
#include <memory>

namespace QD {

// Everything a screen does that would block or leave the process.
class TScreenSeam {
 public:
  virtual ~TScreenSeam() = default;
  // The application's default error display (error icon, one OK button).
  virtual void ShowError(QWidget* parent, const QString& message) = 0;
  // Plain message box: no icon, one OK button, centred.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // Yes/No question, centred; true for Yes.
  virtual bool Confirm(QWidget* parent, const QString& question) = 0;
  // Shows `window` modally and returns once it has been closed (hidden).
  virtual void ShowModal(QWidget* window) = 0;
  // Hands the address to the desktop's default handler; does not wait.
  virtual void OpenUrl(const QString& url) = 0;
  // Asks for an existing file to open (filter as QFileDialog takes it);
  // empty when the operator gives up. Seams without a dialog give up.
  virtual QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& filter);
  // Asks where to save a file, proposing `fileName`; empty when the operator
  // gives up. Seams without a dialog give up.
  virtual QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& fileName,
                                 const QString& filter);
};

// QMessageBox and QDesktopServices.
class TQtScreenSeam : public TScreenSeam {
 public:
  void ShowError(QWidget* parent, const QString& message) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool Confirm(QWidget* parent, const QString& question) override;
  void ShowModal(QWidget* window) override;
  void OpenUrl(const QString& url) override;
  QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& filter) override;
  QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& fileName,
                         const QString& filter) override;
};

// The seam in use (the Qt one unless a TScopedSeam is alive).
TScreenSeam& Seam();

// Installs `seam` for its own lifetime, then puts the previous one back.
class TScopedSeam {
 public:
  explicit TScopedSeam(TScreenSeam& seam);
  ~TScopedSeam();
  TScopedSeam(const TScopedSeam&) = delete;
  TScopedSeam& operator=(const TScopedSeam&) = delete;

 private:
  TScreenSeam* FPrevious;
};

// Display form of a system text: each "\r\n" or lone "\r" becomes "\n".
QString DisplayText(QString text);

// The Yes/No box TQtScreenSeam::Confirm runs (No is the default button).
std::unique_ptr<QMessageBox> NewQuestionBox(QWidget* parent, const QString& question);

// Loads and installs Qt's own Brazilian Portuguese translations (standard
// buttons, edit menus, dialogs). Null when the catalogue is not installed;
// destroying the translator uninstalls it.
std::unique_ptr<QTranslator> InstallQtTranslations();

// Asks question + name (the question already ends in " \r"); true for Yes.
bool ConfirmDeletion(QWidget* parent, const QString& question, const QString& name);

// Plain message: sentence + "\r\rId: " + id.
void ShowSuccess(QWidget* parent, const QString& sentence, const QString& id);

// Centres `window` over the main window (the top-level "frmAsaas"); over the
// screen when there is none.
void CentreOverMainWindow(QWidget* window);

// The owner of every screen: the main window when it exists, else `opener`'s
// top-level window. Screens live until their owner is destroyed.
QWidget* ScreenOwner(QWidget* opener);

// Centres and shows non-modally, bringing it to the front.
void ShowScreen(QWidget* window);

// Shows a screen the operator opened (ShowScreen) and makes closing it
// delete it, with its component and connections: nothing is kept that no
// one can reach again.
void OpenScreen(QWidget* window);

}  // namespace QD
