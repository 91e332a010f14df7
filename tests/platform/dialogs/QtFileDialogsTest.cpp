// The Qt file dialogs on the offscreen platform: where they start, what they
// show, and the paths they give back, including names that are not UTF-8.
#include "platform/dialogs/QtFileDialogs.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace
{

// One QApplication and one scratch home serve the whole suite. Files made in Music therefore stay
// for later tests, and each test sets up the folder state it depends on.
class QtFileDialogs : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // A scratch home, so the dialogs never look at the real one.
        s_home = std::make_unique<ScratchDir>("kestrofon-dialogs");
        ASSERT_TRUE(s_home->Made());
        ::setenv("HOME", s_home->Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", s_home->Path("config").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Static because QApplication takes argc by reference and keeps using argc and argv for as
        // long as it lives.
        static int argc = 1;
        static char name[] = "qt_file_dialogs_test";
        static char *argv[] = {name, nullptr};
        // Created after the environment is set, since Qt picks its platform plugin from
        // QT_QPA_PLATFORM during construction.
        s_app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        // The application goes first, while the home folder it was pointed at still exists.
        delete s_app;
        s_home.reset();
    }

    static std::string Home() { return s_home->Path(); }
    static std::string Music() { return s_home->Path("Music"); }

    // Runs act on the file dialog once it shows; rejects it if it never does
    // what act expects, so a failing test cannot hang.
    static void WhenDialogShows(std::function<void(QFileDialog *)> act)
    {
        // Call this before the Choose function: that call blocks in the dialog's own event loop,
        // and the timer fires inside that loop. Each call handles one dialog.
        auto *poll = new QTimer;
        poll->setInterval(10);
        // Captured by value because this function returns before the first tick. What act itself
        // captures by reference must live until the dialog has closed.
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(widget);
                if (dialog && dialog->isVisible()) {
                    // Stopped before act runs, so that an event loop started within act cannot
                    // trigger a second round on the same dialog. The timer is inside its own
                    // signal here, hence deleteLater() rather than delete.
                    poll->stop();
                    poll->deleteLater();
                    act(dialog);
                    // A dialog that refused the input is still open; rejecting it lets the blocked
                    // Choose call return after the failure is recorded.
                    if (dialog->isVisible()) {
                        ADD_FAILURE() << "the dialog did not close";
                        dialog->reject();
                    }
                    return;
                }
            }
        });
        poll->start();
    }

    // Finds the name field by the object name Qt gives it in its own widget dialog; a native
    // dialog would have no such child. A failed assertion leaves only this helper, so the caller
    // goes on.
    static void Type(QFileDialog *dialog, const QString &text)
    {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
    }

    static inline QApplication *s_app = nullptr;
    static inline std::unique_ptr<ScratchDir> s_home;
};

void Touch(const std::string &path)
{
    // The temporary stream is flushed and closed at the end of the statement, so the file is on
    // disk when this returns. The parent folder must already exist.
    std::ofstream(path, std::ios::binary) << "x";
}

} // namespace

TEST_F(QtFileDialogs, StartInTheMusicFolderElseHome)
{
    // An earlier test may have left the folder. The second check also shows that the answer is
    // worked out anew on each call, not remembered.
    fs::remove_all(Music());
    EXPECT_EQ(CQtFileDialogs::StartFolder().toStdString(), Home());
    fs::create_directory(Music());
    EXPECT_EQ(CQtFileDialogs::StartFolder().toStdString(), Music());
}

TEST_F(QtFileDialogs, OpenFilesGivesEveryChosenFile)
{
    fs::create_directories(Music());
    Touch(Music() + "/a.mp3");
    Touch(Music() + "/b.FLAC");

    CQtFileDialogs dialogs;
    WhenDialogShows([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open Mp3 File"));
        // The first file type is the one chosen; the others follow it in the list.
        EXPECT_EQ(dialog->nameFilters(),
                  (QStringList{QStringLiteral("Audio files (*.mp3 *.flac)"), QStringLiteral("MP3 files (*.mp3)"),
                               QStringLiteral("FLAC files (*.flac)")}));
        EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Audio files (*.mp3 *.flac)"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), Music());
        // Several names are typed in quotes with spaces between them. The upper-case suffix checks
        // that *.flac does not shut out b.FLAC.
        Type(dialog, QStringLiteral("\"b.FLAC\" \"a.mp3\""));
        // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs
        // the file dialog's own checks.
        static_cast<QDialog *>(dialog)->accept();
    });
    std::vector<std::string> paths =
        dialogs.ChooseOpenFiles({"Open Mp3 File", "Audio files (*.mp3 *.flac);;MP3 files (*.mp3);;FLAC files (*.flac)",
                                 "*.mp3 *.flac", "*.mp3 *.flac", "MP3", true});
    // The order of the returned paths is not part of what is tested.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{Music() + "/a.mp3", Music() + "/b.FLAC"}));
}

// Qt decodes such a name lossily, finds no file under the decoded name and
// would refuse it; the dialog gives back the name's real bytes.
TEST_F(QtFileDialogs, OpenFilesGivesANameThatIsNotUtf8AsItsBytes)
{
    fs::create_directories(Music());
    // 0xE9 followed by a space is a broken UTF-8 sequence, and 0xFF never occurs in UTF-8.
    const std::string odd = Music() + "/caf\xE9 \xFF.mp3";
    Touch(odd);

    CQtFileDialogs dialogs;
    WhenDialogShows([&](QFileDialog *dialog) {
        Type(dialog, QFile::decodeName("caf\xE9 \xFF.mp3"));
        static_cast<QDialog *>(dialog)->accept();
    });
    EXPECT_EQ(dialogs.ChooseOpenFiles({"Open Mp3 File", "MP3 files (*.mp3)", "*.mp3", "*.mp3", "MP3", true}),
              std::vector<std::string>{odd});
}

TEST_F(QtFileDialogs, CancelGivesNothing)
{
    fs::create_directories(Music());
    CQtFileDialogs dialogs;
    WhenDialogShows([](QFileDialog *dialog) { dialog->reject(); });
    EXPECT_TRUE(dialogs.ChooseOpenFiles({"Open Mp3 File", "MP3 files (*.mp3)", "*.mp3", "*.mp3", "MP3", true}).empty());
    // The first timer is spent on the first dialog, so the second needs its own.
    WhenDialogShows([](QFileDialog *dialog) { dialog->reject(); });
    EXPECT_FALSE(dialogs.ChooseSaveFile({"Open M3U File", "M3U files (*.m3u)", "*.m3u", "Halvren.m3u", "m3u", true}));
}

TEST_F(QtFileDialogs, OpenFileAcceptsANameThatDoesNotExist)
{
    fs::create_directories(Music());
    CQtFileDialogs dialogs;
    WhenDialogShows([](QFileDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open M3U File"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        // No test creates this file; the typed name is joined to the dialog's folder and returned
        // although nothing is there.
        Type(dialog, QStringLiteral("new-list.m3u"));
        static_cast<QDialog *>(dialog)->accept();
    });
    EXPECT_EQ(dialogs.ChooseOpenFile({"Open M3U File", "M3U files (*.m3u)", "*.m3u", "*.m3u", "m3u", true}),
              Music() + "/new-list.m3u");
}

TEST_F(QtFileDialogs, SaveOffersTheDefaultNameAndAddsTheSuffix)
{
    fs::create_directories(Music());
    CQtFileDialogs dialogs;
    WhenDialogShows([](QFileDialog *dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite)) << "asks before replacing a file";
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("Halvren.m3u"));
        // Typed without a suffix, so the "m3u" passed below turns it into mine.m3u. No such file
        // exists, so no overwrite question holds up accept().
        Type(dialog, QStringLiteral("mine"));
        static_cast<QDialog *>(dialog)->accept();
    });
    EXPECT_EQ(dialogs.ChooseSaveFile({"Open M3U File", "M3U files (*.m3u)", "*.m3u", "Halvren.m3u", "m3u", true}),
              Music() + "/mine.m3u");
}

TEST_F(QtFileDialogs, PathBytesFindsTheRealNameOnlyWhenItIsUnique)
{
    fs::create_directories(Music());
    const std::string one = Music() + "/only\xE9.mp3";
    Touch(one);
    // The decoded text no longer holds the byte 0xE9, so it can be recovered only from the file's
    // entry in the folder.
    EXPECT_EQ(CQtFileDialogs::PathBytes(QFile::decodeName(QByteArray::fromStdString(one))), one);

    Touch(Music() + "/twin\xE9.mp3");
    Touch(Music() + "/twin\xE8.mp3");
    // The names ending in 0xE9 and 0xE8 decode to the same text, so either file could be meant.
    // The result is then the plain encoding of that text, which is the name of neither.
    const QString twin = QFile::decodeName(QByteArray::fromStdString(Music() + "/twin\xE9.mp3"));
    EXPECT_EQ(CQtFileDialogs::PathBytes(twin), QFile::encodeName(twin).toStdString()) << "ambiguous: left alone";
    // An ASCII name decodes without loss and comes back unchanged.
    EXPECT_EQ(CQtFileDialogs::PathBytes(QString::fromStdString(Music() + "/a.mp3")), Music() + "/a.mp3");
}
