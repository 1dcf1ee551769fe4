// The setup run on its dialogs, on an X server of the test's own: a driver answers each dialog
// through its controls while the dialog's loop runs, and the run's exit code, uninstall log and
// texts are checked; the progress log's view; the background window's pixels read back.
#include <functional>

#include "Install/background.h"
#include "Install/dialogs.h"
#include "Install/installer_test.h"
#include "Install/settings.h"
#include "platform/dialog/dialog.h"
#include "support/x_server.h"

// After the test framework, whose names the X headers' macros would take.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace installer_test {
namespace {

// Expected for the message boxes, the background window and each dialog but the licence one, whose
// caption is "License Agreement".
const std::string Title = "Brask-Software, Ormelis Player Installer";
// Message boxes are observed like the other dialogs, so this id serves as a key in the answers and
// as an entry in the opened list.
constexpr uint32_t Box = PLAT_MessageBoxTemplateId;

// The answers of a run, by dialog, and what the run showed.
struct Driver {
  // A dialog without an entry is recorded and otherwise left alone; the copy dialog relies on this
  // to run until its work is done.
  std::map<uint32_t, std::function<void(PLAT_Dialog *)>> answers;
  std::vector<uint32_t> opened;
  // Keyed by template id, so a dialog opened again overwrites its earlier caption.
  std::map<uint32_t, std::string> captions;
  std::vector<std::string> boxTexts;
};
// Global because the observer is a plain function registered with a null context; Run replaces the
// whole value before each run.
Driver driver;

// Records everything before it answers, because the answer may end the dialog. The lookup uses
// find, since operator[] would insert an empty function, and calling that throws.
void Observe(PLAT_Dialog *dialog, void *) {
  const uint32_t id = PLAT_GetDialogTemplateId(dialog);
  driver.opened.push_back(id);
  driver.captions[id] = PLAT_GetDialogCaption(dialog);
  // In a message box the text is read from control 0.
  if (id == Box) driver.boxTexts.push_back(PLAT_GetControlText(dialog, 0));
  auto answer = driver.answers.find(id);
  if (answer != driver.answers.end()) answer->second(dialog);
}

// The id is captured by value, as the returned function is called long after Click has returned.
std::function<void(PLAT_Dialog *)> Click(uint32_t id) {
  return [id](PLAT_Dialog *d) { PLAT_ClickButton(d, id); };
}
const std::function<void(PLAT_Dialog *)> Close = [](PLAT_Dialog *d) { PLAT_CloseDialog(d); };

// An 8-bit picture of 256 colours written by ImageMagick; its pixels as
// ImageMagick reports them, top row first, 3 bytes each.
bool WritePicture(const fs::path &file, int width, int height, std::string *rgb) {
  std::string raw;
  for (int i = 0; i < width * height; i++) {
    // 11 shares no factor with 256, so each 256 pixels in a row run through every value once; the
    // 512 pixels of a 32 x 16 picture do so twice. Pixel 24 gives c = 264 % 256 = 8 and the bytes
    // 8, 56, 247.
    const int c = i * 11 % 256;  // all 256 colours, so that the colour table is full
    raw += {(char)c, (char)(c * 7 % 256), (char)(255 - c)};
  }
  const fs::path in = file.string() + ".rgb", out = file.string() + ".out";
  WriteFile(in, raw);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // The finished BMP is converted back to raw bytes, so the expected colours are those ImageMagick
  // reads from the file and not those put in. A failure of the first program skips the second.
  if (RunProgram({"convert", "-size", size, "-depth", "8", "rgb:" + in.string(), "-type", "Palette", "-compress",
                  "none", "BMP3:" + file.string()}) != 0 ||
      RunProgram({"convert", file.string(), "-depth", "8", "rgb:" + out.string()}) != 0)
    return false;
  *rgb = ReadFile(out);
  // With this size Rgb can index every pixel below width * height.
  return rgb->size() == (size_t)width * height * 3;
}

// Pixel 2, for instance, is made of bytes 6, 7 and 8. The casts come before the shifts because
// char may be signed: a byte of 0x80 or more would otherwise be sign-extended over the higher
// colours.
uint32_t Rgb(const std::string &rgb, size_t pixel) {
  return (uint8_t)rgb[pixel * 3] << 16 | (uint8_t)rgb[pixel * 3 + 1] << 8 | (uint8_t)rgb[pixel * 3 + 2];
}

// A run of the whole setup on the test's X server, in the working directory with the five input
// files; the product archive has an entry of many chunks, so that the copy takes a while.
class DialogRun : public SetupTest {
 protected:
  // A fatal assertion here makes the test framework skip the test's body, though TearDown still
  // runs. The environment has to be complete before PLAT_InitDialogs, which comes near the end for
  // that reason.
  void SetUp() override {
    SetupTest::SetUp();
    ASSERT_FALSE(x.Display().empty()) << "no X server";
    setenv("DISPLAY", x.Display().c_str(), 1);
    // Keeps GTK's accessibility bridge off; the next line keeps GSettings in memory, so the user's
    // stored desktop settings have no influence on the run.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ASSERT_TRUE(WritePicture(work / "Install.bmp", 32, 16, &picture));
    ASSERT_EQ(RunProgram({"convert", "-size", "16x16", "xc:red", (work / "SetupIcon.bmp").string()}), 0);
    WriteFile(work / "Welcome.txt", "Welcome\r\nto the \"setup\"\r\n\r\n");
    WriteFile(work / "License.txt", "Licence\r\nline two\nline three\r\n");
    // 1048576 bytes, kept in a member so that a test can compare the extracted file with them.
    big = std::string(1 << 20, 'x');
    WriteProductArchive(work / "OrmelisPlayer.zip", {{"engine/big.dat", big, false}});
    ASSERT_EQ(PLAT_InitDialogs(), 1u);
    PLAT_SetDialogObserver(Observe, nullptr);
  }
  void TearDown() override {
    PLAT_SetDialogObserver(nullptr, nullptr);
    SetupTest::TearDown();
  }

  // A fresh run with the answers.
  uint32_t Run(std::map<uint32_t, std::function<void(PLAT_Dialog *)>> answers) {
    SetupResetState();
    seen = Seen();
    driver = Driver();
    // Has to follow the reset of the driver, which would wipe the answers.
    driver.answers = std::move(answers);
    fs::remove_all(base);
    fs::remove_all(home);
    fs::create_directories(base);
    return SetupMain();
  }

  // The answers that lead through the whole run to Done, the readme left closed.
  std::map<uint32_t, std::function<void(PLAT_Dialog *)>> ToDone() {
    return {{WelcomeDialogId, Click(WelcomeNextId)},
            {LicenceDialogId,
             [](PLAT_Dialog *d) {
               PLAT_ClickButton(d, AcceptRadioId);
               PLAT_ClickButton(d, ConfirmButtonId);
             }},
            {PathDialogId,
             [this](PLAT_Dialog *d) {
               // Replaces the proposed program directory by the test's own, so that the
               // installation lands below base.
               PLAT_SetControlText(d, PathEditId, base.c_str());
               PLAT_ClickButton(d, PathNextId);
             }},
            {FinishDialogId, [](PLAT_Dialog *d) {
               // The box starts checked, so it has to be cleared before Done.
               PLAT_SetCheck(d, ReadmeCheckId, 0);
               PLAT_ClickButton(d, DoneButtonId);
             }}};
  }

  std::string Log() const {
    const fs::path file = Installation() / "Uinstall.txt";
    return fs::exists(file) ? ReadFile(file) : "<none>";
  }
  // The log's first line. It stands alone when a run ends after the copy has begun but before Done
  // is clicked.
  std::string MakerLine() const { return "dir://" + (base / "Brask-Software").string() + "\r\n"; }

  // The test framework makes a new fixture for each test, so each test has its own server object,
  // constructed before SetUp asks for its display.
  xtest::PrivateXServer x;
  // The decoded picture, 32 * 16 * 3 = 1536 bytes, from which the expected screen colours are
  // taken.
  std::string picture;
  std::string big;
};

TEST_F(DialogRun, ExitCodesAndLogs) {
  const std::string none = "<none>", maker = MakerLine();
  // The desktop file, the font and the applications directory are logged after the maker's line,
  // in this order, and only in runs that end through Done.
  const std::string full = maker + "file://" + (home / "Desktop/Ormelis Player.desktop").string() + "\r\nfont://" +
                           (Installation() / "Fonts/OrmelisPlayer.ttf").string() + "\r\ndir://" +
                           (Applications() / "Brask-Software").string() + "\r\n";
  // Starts from the answers of a whole run and replaces or adds those given, so a case names just
  // what differs.
  auto with = [this](std::map<uint32_t, std::function<void(PLAT_Dialog *)>> changes) {
    auto answers = ToDone();
    for (auto &[id, answer] : changes) answers[id] = answer;
    return answers;
  };
  // In the opened lists 160 is the welcome dialog, 140 the licence, 180 the directory, 100 the
  // copy and 200 the finish. Closing the finish dialog still gives code 0, but the log then holds
  // the maker's line alone.
  const struct {
    const char *name;
    std::map<uint32_t, std::function<void(PLAT_Dialog *)>> answers;
    uint32_t code;
    std::vector<uint32_t> opened;
    std::string log;
  } cases[] = {
      {"licence not accepted", with({{LicenceDialogId, Click(ConfirmButtonId)}}), 1, {160, 140}, none},
      {"licence dialog closed", with({{LicenceDialogId, Close}}), 1, {160, 140}, none},
      {"welcome closed goes on", with({{WelcomeDialogId, Close}}), 0, {160, 140, 180, 100, 200}, full},
      {"cancel in welcome", with({{WelcomeDialogId, Click(WelcomeCancelId)}}), 1, {160}, none},
      {"cancel in directory", with({{PathDialogId, Click(PathCancelId)}}), 1, {160, 140, 180}, none},
      {"directory closed", with({{PathDialogId, Close}}), 1, {160, 140, 180}, none},
      {"yes to the cancel question",
       with({{CopyDialogId, Click(CopyButtonId)}, {Box, Click(PLAT_AnswerYes)}}), 1, {160, 140, 180, 100, Box}, maker},
      {"no to the cancel question",
       with({{CopyDialogId, Click(CopyButtonId)}, {Box, Click(PLAT_AnswerNo)}}), 0, {160, 140, 180, 100, Box, 200},
       full},
      {"finish closed", with({{FinishDialogId, Close}}), 0, {160, 140, 180, 100, 200}, maker},
      {"done", ToDone(), 0, {160, 140, 180, 100, 200}, full},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.answers), c.code);
    EXPECT_EQ(driver.opened, c.opened);
    EXPECT_EQ(Log(), c.log);
    // Whichever way the run ends, the background window must be gone when SetupMain returns.
    EXPECT_EQ(BackgroundWindow(), nullptr);
  }
  // Yes stopped the copy halfway; No let it end.
  Run(with({{CopyDialogId, Click(CopyButtonId)}, {Box, Click(PLAT_AnswerYes)}}));
  // The file may not exist yet when the copy stops, and file_size throws for a missing file; a
  // missing one therefore counts as 0 bytes.
  EXPECT_LT(fs::exists(Installation() / "engine/big.dat") ? fs::file_size(Installation() / "engine/big.dat") : 0,
            big.size());
  Run(with({{CopyDialogId, Click(CopyButtonId)}, {Box, Click(PLAT_AnswerNo)}}));
  EXPECT_EQ(ReadFile(Installation() / "engine/big.dat"), big);
}

TEST_F(DialogRun, FailuresEndTheRun) {
  // A failure of the copy: the error box, code 2, the log so far.
  fs::remove(work / "OrmelisPlayer.zip");
  auto answers = ToDone();
  // Without an answer nothing would click the error box away.
  answers[Box] = Click(PLAT_AnswerOk);
  EXPECT_EQ(Run(answers), SetupExitError);
  // The finish dialog, 200, must not follow a failed copy.
  EXPECT_EQ(driver.opened, (std::vector<uint32_t>{160, 140, 180, 100, Box}));
  EXPECT_EQ(driver.boxTexts, std::vector<std::string>{"Failed to open zip file OrmelisPlayer.zip"});
  EXPECT_EQ(driver.captions[Box], Title);
  EXPECT_EQ(Log(), MakerLine());

  // A picture that cannot be read ends the run with exit code 1, its box, naming the file and
  // why, the only window that shows.
  std::string bmp = ReadFile(work / "Install.bmp");
  // Ten colours: ImageMagick writes a colour table of 16 entries and 4 bits per pixel.
  const fs::path rgb = root / "picture.rgb";
  std::string tenColours;
  // The 200 pixels repeat ten colours, from (0, 0, 200) to (180, 63, 191). The same raw bytes
  // serve for both files below, which differ in the -type option.
  for (int i = 0; i < 20 * 10; i++) tenColours += {(char)(i % 10 * 20), (char)(i % 10 * 7), (char)(200 - i % 10)};
  WriteFile(rgb, tenColours);
  ASSERT_EQ(RunProgram({"convert", "-size", "20x10", "-depth", "8", "rgb:" + rgb.string(), "-type", "TrueColor",
                        "-compress", "none", "BMP3:" + (root / "24.bmp").string()}),
            0);
  ASSERT_EQ(RunProgram({"convert", "-size", "20x10", "-depth", "8", "rgb:" + rgb.string(), "-type", "Palette",
                        "-compress", "none", "BMP3:" + (root / "4.bmp").string()}),
            0);
  const struct {
    const char *name;
    std::string bytes;  // empty: no file
    std::string why;
  } pictures[] = {{"missing", "", "the file cannot be opened"},
                  {"not BM", "MB" + bmp.substr(2), "it is no BMP picture"},
                  {"short", bmp.substr(0, bmp.size() - 1), "it is shorter than its header says"},
                  {"24 bits", ReadFile(root / "24.bmp"), "it is not a picture of 8 bits per pixel with a colour table"},
                  {"4 bits", ReadFile(root / "4.bmp"), "it is not a picture of 8 bits per pixel with a colour table"}};
  answers = ToDone();
  answers[Box] = Click(PLAT_AnswerOk);
  for (const auto &p : pictures) {
    SCOPED_TRACE(p.name);
    fs::remove(work / "Install.bmp");
    // For the "missing" case the file removed just above is not written again.
    if (!p.bytes.empty()) WriteFile(work / "Install.bmp", p.bytes);
    EXPECT_EQ(Run(answers), SetupExitCancelled);
    // The welcome dialog must not have opened, so the other answers go unused.
    EXPECT_EQ(driver.opened, std::vector<uint32_t>{Box});
    const std::string message = "Failed to read background bitmap Install.bmp: " + p.why;
    EXPECT_EQ(driver.boxTexts, std::vector<std::string>{message});
    EXPECT_EQ(driver.captions[Box], Title);
    // The message also reaches the progress log, although no copy dialog exists at this point.
    EXPECT_EQ(SetupState.progressLog, message);
    EXPECT_EQ(Log(), "<none>");
  }
}

TEST_F(DialogRun, TextsOfTheDialogs) {
  // Keyed by control id, unlike the driver's maps, which are keyed by dialog. Where a pair of
  // buttons is read, the text holds their two states, one digit each.
  std::map<uint32_t, std::string> texts;
  std::string windowTitle;
  auto answers = ToDone();
  answers[WelcomeDialogId] = [&](PLAT_Dialog *d) {
    texts[WelcomeTextId] = PLAT_GetControlText(d, WelcomeTextId);
    // Has to be read while a dialog is open, since the window is gone after the run.
    windowTitle = PLAT_GetWindowTitle(BackgroundWindow());
    PLAT_ClickButton(d, WelcomeNextId);
  };
  // The plain answer is copied out before its entry is replaced; the new one reads the controls
  // first and then calls the copy to go on. The directory and finish dialogs are handled in the
  // same way.
  auto licence = answers[LicenceDialogId];
  answers[LicenceDialogId] = [&](PLAT_Dialog *d) {
    texts[LicenceEditId] = PLAT_GetControlText(d, LicenceEditId);
    // "10" means that reject is checked and accept is not, as the dialog opens.
    texts[RejectRadioId] = std::to_string(PLAT_GetCheck(d, RejectRadioId)) + std::to_string(PLAT_GetCheck(d, AcceptRadioId));
    licence(d);
  };
  auto path = answers[PathDialogId];
  answers[PathDialogId] = [&](PLAT_Dialog *d) {
    // Read before path(d) overwrites the field with the test's directory.
    texts[PathEditId] = PLAT_GetControlText(d, PathEditId);
    texts[PathFoldersId] = PLAT_GetControlText(d, PathFoldersId);
    path(d);
  };
  // Reads the button's text without clicking it, so the copy runs on to its end.
  answers[CopyDialogId] = [&](PLAT_Dialog *d) { texts[CopyButtonId] = PLAT_GetControlText(d, CopyButtonId); };
  auto finish = answers[FinishDialogId];
  answers[FinishDialogId] = [&](PLAT_Dialog *d) {
    texts[FinishGroupEditId] = PLAT_GetControlText(d, FinishGroupEditId);
    texts[DesktopIconCheckId] = std::to_string(PLAT_GetCheck(d, DesktopIconCheckId)) + std::to_string(PLAT_GetCheck(d, ReadmeCheckId));
    finish(d);
  };
  ASSERT_EQ(Run(answers), SetupExitDone);
  std::string programFiles;
  ASSERT_EQ(ReadProgramFilesDir(&programFiles), 1u);
  EXPECT_EQ(windowTitle, Title);
  // The whole map is compared, so a message box that opened unexpectedly would show up as an extra
  // key.
  EXPECT_EQ(driver.captions, (std::map<uint32_t, std::string>{{100, Title}, {140, "License Agreement"}, {160, Title},
                                                              {180, Title}, {200, Title}}));
  EXPECT_EQ(texts, (std::map<uint32_t, std::string>{
                       {WelcomeTextId, "Welcome\r\nto the \"setup\"\r\n\r\n"},
                       {LicenceEditId, "Licence\r\nline two\nline three\r\n"},
                       {RejectRadioId, "10"},
                       {PathEditId, programFiles},
                       {PathFoldersId, "/Brask-Software/Ormelis Player"},
                       {CopyButtonId, "Cancel"},
                       {FinishGroupEditId, "Brask-Software"},
                       {DesktopIconCheckId, "11"}}));

  // Missing texts leave their fields empty.
  fs::remove(work / "Welcome.txt");
  fs::remove(work / "License.txt");
  // The second run stops at the licence dialog; without this the texts of the first run's later
  // dialogs would still be in the map.
  texts.clear();
  answers[LicenceDialogId] = [&](PLAT_Dialog *d) {
    texts[LicenceEditId] = PLAT_GetControlText(d, LicenceEditId);
    PLAT_CloseDialog(d);
  };
  EXPECT_EQ(Run(answers), SetupExitCancelled);
  EXPECT_EQ(texts, (std::map<uint32_t, std::string>{{WelcomeTextId, ""}, {LicenceEditId, ""}}));

  // The cancel question.
  Run({{WelcomeDialogId, Click(WelcomeNextId)}, {LicenceDialogId, licence}, {PathDialogId, path},
       {CopyDialogId, Click(CopyButtonId)}, {Box, Click(PLAT_AnswerYes)}});
  EXPECT_EQ(driver.boxTexts, std::vector<std::string>{"Are you sure you want to canel installation ?"});
  EXPECT_EQ(driver.captions[Box], Title);
}

// The copy dialog's field 101 keeps the last 11 lines of the log in view.
void ProgressLogView(PLAT_Dialog *dialog, uint32_t notice, uint32_t, PLAT_TreeItem, void *) {
  // The whole check runs inside the init notice, so the later notices, which come while it
  // dispatches messages, have to be passed over.
  if (notice != PLAT_DialogInit) return;
  // AddProgressText is given no dialog, so the shared state has to name this one before the first
  // text is added.
  SetupState.copyDialog = dialog;
  SetupUseDialogs();
  PLAT_ShowDialog(dialog);
  // The first line in view once the field is laid out.
  auto top = [&](int expected) {
    // The position settles only as messages are handled, so they are dispatched with a pause of 1
    // ms, up to 2000 times, until the expected line is on top. The position is then read afresh,
    // so that a failure reports the real one.
    for (int i = 0; i < 2000 && PLAT_GetEditFirstVisibleLine(dialog, CopyLogEditId) != expected; i++) {
      PLAT_DispatchOneMessage();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return PLAT_GetEditFirstVisibleLine(dialog, CopyLogEditId);
  };
  // The top line is the number of lines less 11, but not below 0: 15 lines give 4, 12 give 1, 5
  // give 0.
  const struct {
    int lines;
    int top;
  } cases[] = {{15, 4}, {11, 0}, {5, 0}, {12, 1}, {30, 19}};
  for (const auto &c : cases) {
    SetupState.progressLog.clear();
    for (int i = 0; i < c.lines; i++) AddProgressText("line %d\n", i);
    // Each text ends in a line feed, yet the count equals the number of texts: the last line feed
    // must not add an empty line.
    EXPECT_EQ(PLAT_GetEditLineCount(dialog, CopyLogEditId), (uint32_t)c.lines) << c.lines;
    EXPECT_EQ(top(c.top), c.top) << c.lines;
  }
  // Two line feeds give two line breaks.
  SetupState.progressLog.clear();
  AddProgressText("one\ntwo\nthree");
  EXPECT_EQ(PLAT_GetEditLineCount(dialog, CopyLogEditId), 3u);
  EXPECT_EQ(PLAT_GetControlText(dialog, CopyLogEditId), "one\r\ntwo\r\nthree");
  // Ends the dialog's loop with the result 0 that the test expects from PLAT_RunDialog.
  PLAT_EndDialog(dialog, 0);
}

TEST_F(DialogRun, ProgressLogShowsItsLastElevenLines) {
  EXPECT_EQ(PLAT_RunDialog(nullptr, SetupDialogTemplate(CopyDialogId), ProgressLogView, nullptr), 0);
  // The dialog has ended, so the state must not keep pointing to it.
  SetupState.copyDialog = nullptr;
}

// The picture covers the screen, stretched, and reads back in its colours.
TEST_F(DialogRun, BackgroundWindowShowsThePictureStretched) {
  // Stretched from 32 x 16 to 640 x 480, each picture pixel covers a block of 20 x 30. The points
  // keep towards the edges because the welcome dialog is open when the screen is read and must not
  // cover them.
  std::vector<std::pair<int, int>> points = {{3, 3}, {636, 4}, {2, 476}, {630, 470}, {100, 20}, {620, 300}};
  std::vector<uint32_t> shown;
  // The test's own connection, used to read the root window from outside the setup's dialogs.
  Display *display = XOpenDisplay(x.Display().c_str());
  ASSERT_NE(display, nullptr);
  Run({{WelcomeDialogId, [&](PLAT_Dialog *d) {
          XImage *screen = XGetImage(display, DefaultRootWindow(display), 0, 0, 640, 480, AllPlanes, ZPixmap);
          // The mask drops any bits above the 24 of the colour. If the screen cannot be read,
          // zeros are stored, so the comparison fails instead of a null image being used.
          for (auto [px, py] : points) shown.push_back(screen ? (uint32_t)XGetPixel(screen, px, py) & 0xFFFFFF : 0);
          if (screen) XDestroyImage(screen);
          PLAT_ClickButton(d, WelcomeCancelId);
        }}});
  XCloseDisplay(display);
  std::vector<uint32_t> expected;
  // Integer division finds the source pixel: (630, 470) gives row 470 * 16 / 480 = 15 and column
  // 630 * 32 / 640 = 31, so pixel 15 * 32 + 31 = 511, the last one; (100, 20) gives row 0, column
  // 5.
  for (auto [px, py] : points) expected.push_back(Rgb(picture, (size_t)(py * 16 / 480) * 32 + (size_t)(px * 32 / 640)));
  EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace installer_test
