#include "gui/paramwindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dialogscript.h"
#include "model/grgrid.h"
#include "params/paramfixture.h"
#include "params/params.h"
#include "qtprint.h"
#include "run/simulation.h"

using namespace paramtest;

namespace {

// The tree item reached from the top-level item by the names in path.
QTreeWidgetItem* itemAt(QTreeWidget* pTree, const std::vector<QString>& path) {
    if (pTree->topLevelItemCount() == 0 || pTree->topLevelItem(0)->text(0) != path.front()) {
        return nullptr;
    }
    QTreeWidgetItem* pItem = pTree->topLevelItem(0);
    for (std::size_t i = 1; i < path.size() && pItem; i++) {
        QTreeWidgetItem* pNext = nullptr;
        for (int c = 0; c < pItem->childCount() && !pNext; c++) {
            if (pItem->child(c)->text(0) == path[i]) {
                pNext = pItem->child(c);
            }
        }
        pItem = pNext;
    }
    return pItem;
}

class ParamWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> errors;
        ASSERT_TRUE(loadCapturing(completePath(), &errors));
        _pSimulation = new Simulation();
        _pWindow = new ParamWindow(_pSimulation, Params::getInstance());
        _pWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_pWindow));
        _pTree = _pWindow->findChild<QTreeWidget*>("treeWidget");
        ASSERT_NE(_pTree, nullptr);
    }
    void TearDown() override {
        delete _pWindow;
        delete _pSimulation;
    }

    void click(const char* button) {
        auto* pButton = _pWindow->findChild<QPushButton*>(button);
        ASSERT_NE(pButton, nullptr) << button;
        QTest::mouseClick(pButton, Qt::LeftButton);
    }

    Simulation* _pSimulation = nullptr;
    ParamWindow* _pWindow = nullptr;
    QTreeWidget* _pTree = nullptr;
};

TEST_F(ParamWindowTest, TreeShowsTheLoadedParameters) {
    EXPECT_EQ(_pWindow->windowTitle(), "Parameters");
    const QStringList headers = {"Name", "Value", "Unit", "Description"};
    ASSERT_EQ(_pTree->columnCount(), 4);
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(_pTree->headerItem()->text(c), headers[c]);
    }
    // Names, values and units show whole: each column at least its initial
    // width (200, 50, 100) and as wide as its widest entry.
    const auto columnsShowTheirEntries = [this] {
        const int initial[] = {200, 50, 100};
        int widest[3] = {0, 0, 0};
        for (QTreeWidgetItemIterator it(_pTree); *it; ++it) {
            int depth = 0;
            for (const QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) {
                depth++;
            }
            for (int c = 0; c < 3; c++) {
                const int indent = c == 0 ? (depth + 1) * _pTree->indentation() : 0;
                widest[c] = std::max(
                    widest[c], indent + _pTree->fontMetrics().horizontalAdvance((*it)->text(c)));
            }
        }
        for (int c = 0; c < 3; c++) {
            SCOPED_TRACE(c);
            EXPECT_GE(_pTree->columnWidth(c), initial[c]);
            EXPECT_GE(_pTree->columnWidth(c), widest[c]);
        }
    };
    columnsShowTheirEntries();

    // Values the fixture gives, and three whose formatting matters.
    TempFile file(completeWith({{R"(kInt1="0.0004")", R"(kInt1="0.001")"},
                                {R"(kApoptosis="1.33e-06")", R"(kApoptosis="2.5e-07")"},
                                {R"(maxChemotaxis="4000")", R"(maxChemotaxis="1234.567")"}}));
    DialogScript dialogs;
    dialogs.chooseFile(QString::fromStdString(file.path()));
    click("pushButtonLoad");
    EXPECT_TRUE(dialogs.finished());
    EXPECT_TRUE(dialogs.unexpected().empty());

    ASSERT_EQ(_pTree->topLevelItemCount(), 1);
    columnsShowTheirEntries();
    struct Row {
        std::vector<QString> path;
        QString value;
    };
    const std::vector<Row> rows = {
        {{"GR", "kInt1"}, "0.001"},
        {{"GR", "kApoptosis"}, "2.5e-07"},
        {{"GR", "maxChemotaxis"}, "1234.57"},
        {{"GR", "KD1"}, "1.9e-11"},
        {{"GR", "nrSources"}, "50"},
        {{"GR", "Mg", "maxProliferations"}, "3"},
        {{"GR", "Tcell", "Tgam", "dTNF"}, "2"},
        {{"GR", "Init", "Mac"}, "{(50,50), (49,51)}"},
        {{"GR", "Init", "Mg"}, "{(48,49)}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.back().toStdString());
        QTreeWidgetItem* pItem = itemAt(_pTree, row.path);
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(pItem->text(1), row.value);
        EXPECT_FALSE(pItem->text(3).isEmpty()) << "no description";
    }
    EXPECT_EQ(itemAt(_pTree, {"GR", "kInt1"})->text(2),
              QString::fromLatin1(Params::getInstance()->getItem(PARAM_GR_K_INT1)->getUnit()));
    EXPECT_FALSE(itemAt(_pTree, {"GR", "kInt1"})->text(2).isEmpty());
    EXPECT_EQ(itemAt(_pTree, {"GR", "Init", "Mac"})->text(2), "");

    // Every group is open; the Init group lists the three position lists.
    std::vector<QTreeWidgetItem*> open = {_pTree->topLevelItem(0)};
    int groups = 0;
    while (!open.empty()) {
        QTreeWidgetItem* pItem = open.back();
        open.pop_back();
        if (pItem->childCount() > 0) {
            groups++;
            EXPECT_TRUE(pItem->isExpanded()) << pItem->text(0).toStdString();
        }
        for (int c = 0; c < pItem->childCount(); c++) {
            open.push_back(pItem->child(c));
        }
    }
    EXPECT_EQ(groups, PARAM_NODE_COUNT);
    EXPECT_EQ(itemAt(_pTree, {"GR", "Init"})->childCount(), 3);
    EXPECT_EQ(itemAt(_pTree, {"GR", "Mtb"})->childCount(), 3);
}

// A file refused part way (its first values are fine, a later one is not)
// leaves the running set exactly as it was, including which values came from
// a file, and the tree as it was.
TEST_F(ParamWindowTest, RefusedFileLeavesTheRunningSetWhole) {
    Params* p = Params::getInstance();
    const Values before = Values::of(*p);
    ASSERT_TRUE(p->isGiven(PARAM_GR_EFFECT_REC_CCL5));
    const QString kd1Before = itemAt(_pTree, {"GR", "KD1"})->text(1);

    TempFile damaged(completeWith({{R"(KD1="1.9e-11")", R"(KD1="3e-11")"},
                                   {R"(effectRecCCL5="0.75" )", ""},
                                   {R"(growthRateExtMtb="0.003")", R"(growthRateExtMtb="fast")"}}));
    TempFile malformed("<GR diffusivityTNF=\"2e-07\">\n<Mac>\n</GR>\n");
    for (const std::string& path : {damaged.path(), malformed.path()}) {
        SCOPED_TRACE(path);
        DialogScript dialogs;
        dialogs.chooseFile(QString::fromStdString(path)).readMessage();
        ::testing::internal::CaptureStderr();
        click("pushButtonLoad");
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(errors.empty()) << "the parameter file reports its problem";
        EXPECT_TRUE(dialogs.finished());
        EXPECT_TRUE(dialogs.unexpected().empty());
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.messages()[0].title, "Vize ZIV");
        // The box says why, in the reader's lines that standard error shows.
        EXPECT_EQ(dialogs.messages()[0].text, "Failed to open file '" +
                                                  QString::fromStdString(path) + "'.\n" +
                                                  QString::fromStdString(errors).trimmed());
        EXPECT_EQ(dialogs.messages()[0].icon, QMessageBox::Critical);

        EXPECT_TRUE(Values::of(*p) == before) << "a refused file changed values";
        EXPECT_TRUE(p->isGiven(PARAM_GR_EFFECT_REC_CCL5));
        EXPECT_TRUE(p->isGiven(PARAM_GR_KD1));
        EXPECT_EQ(itemAt(_pTree, {"GR", "KD1"})->text(1), kd1Before);
    }
}

// A file that is not there is named as such after the box's own message.
TEST_F(ParamWindowTest, MissingFileSaysSo) {
    const QString path = QString::fromStdString(::testing::TempDir()) + "no_such_params.xml";
    // The file dialog offers only files that are there: the file went
    // between the choice and the load.
    DialogScript dialogs;
    dialogs.readMessage();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(_pWindow->loadParamsFrom(path));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text.section('\n', 0, 0),
              "Failed to open file '" + path + "'. File not found.");
    EXPECT_EQ(dialogs.messages()[0].text.section('\n', 1),
              QString::fromStdString(errors).trimmed());
}

// A name the parameter set does not know is read as nothing: the load goes
// on, and a box shows the warning that standard error shows.
TEST_F(ParamWindowTest, UnknownAttributeIsWarnedOf) {
    TempFile file(
        completeWith({{R"(<Tcell probRec="0.1")", R"(<Tcell probrec="0.5" probRec="0.1")"}}));
    DialogScript dialogs;
    dialogs.chooseFile(QString::fromStdString(file.path())).readMessage();
    ::testing::internal::CaptureStderr();
    click("pushButtonLoad");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string warning =
        "Warning: unknown attribute 'Tcell/@probrec' is ignored; the closest known name is "
        "'probRec'.";
    EXPECT_EQ(errors, warning + "\n");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].text.toStdString(), warning);
    EXPECT_EQ(dialogs.messages()[0].icon, QMessageBox::Warning);
    EXPECT_DOUBLE_EQ(Params::getInstance()->getParam(PARAM_TCELL_PROB_REC), 0.1);
}

TEST_F(ParamWindowTest, AcceptedFileReplacesTheSetAndTheTreeShowsIt) {
    TempFile other(completeWith({{R"(KD1="1.9e-11")", R"(KD1="3e-11")"},
                                 {R"(<Mg row="48" col="49"/>)", R"(<Mg row="7" col="9"/>)"}}));
    DialogScript dialogs;
    dialogs.chooseFile(QString::fromStdString(other.path()));
    click("pushButtonLoad");
    EXPECT_TRUE(dialogs.finished());
    EXPECT_TRUE(dialogs.unexpected().empty()) << dialogs.unexpected().front();
    EXPECT_DOUBLE_EQ(Params::getInstance()->getParam(PARAM_GR_KD1), 3e-11);
    EXPECT_EQ(Params::getInstance()->getParam(PARAM_INIT_MG), (ParamPosSequence{{7, 9}}));
    EXPECT_EQ(itemAt(_pTree, {"GR", "KD1"})->text(1), "3e-11");
    EXPECT_EQ(itemAt(_pTree, {"GR", "Init", "Mg"})->text(1), "{(7,9)}");
}

TEST_F(ParamWindowTest, CancelledDialogsChangeNothing) {
    const Values before = Values::of(*Params::getInstance());
    DialogScript dialogs;
    dialogs.cancelFile().cancelFile();
    click("pushButtonLoad");
    click("pushButtonSave");
    EXPECT_TRUE(dialogs.finished());
    EXPECT_TRUE(dialogs.unexpected().empty()) << dialogs.unexpected().front();
    EXPECT_TRUE(Values::of(*Params::getInstance()) == before);
}

TEST_F(ParamWindowTest, SaveAndLoadBackWithoutAMessage) {
    const Values before = Values::of(*Params::getInstance());
    TempFile saved("");
    std::remove(saved.path().c_str());  // a new file, so no question to overwrite
    DialogScript dialogs;
    dialogs.chooseFile(QString::fromStdString(saved.path()))
        .chooseFile(QString::fromStdString(saved.path()));
    click("pushButtonSave");
    EXPECT_NE(readFile(saved.path()).find("<GR"), std::string::npos);
    click("pushButtonLoad");
    EXPECT_TRUE(dialogs.finished());
    EXPECT_TRUE(dialogs.unexpected().empty()) << dialogs.unexpected().front();
    EXPECT_TRUE(Values::of(*Params::getInstance()) == before);
}

// The name a user types reaches the file system unchanged, letters beyond
// ASCII included, and a name without an extension gets ".xml", so that the
// Load dialog's "*.xml" lists the file: it loads back without a message.
TEST_F(ParamWindowTest, SavedUnderTheNameAsTyped) {
    const Values before = Values::of(*Params::getInstance());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString typed = dir.filePath(QString::fromUtf8("Größe_参数"));
    const QString saved = typed + ".xml";
    DialogScript dialogs;
    dialogs.chooseFile(typed).chooseFile(saved);
    click("pushButtonSave");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList{QString::fromUtf8("Größe_参数.xml")});
    click("pushButtonLoad");
    EXPECT_TRUE(dialogs.finished());
    EXPECT_TRUE(dialogs.unexpected().empty()) << dialogs.unexpected().front();
    EXPECT_TRUE(Values::of(*Params::getInstance()) == before);
}

TEST_F(ParamWindowTest, UnwritablePathIsReported) {
    const QString path = "/nonexistent-directory/params.xml";
    DialogScript dialogs;
    dialogs.chooseFile(path).readMessage();
    click("pushButtonSave");
    EXPECT_TRUE(dialogs.finished());
    EXPECT_TRUE(dialogs.unexpected().empty()) << dialogs.unexpected().front();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].title, "Vize ZIV");
    EXPECT_EQ(dialogs.messages()[0].text, "Failed to save file '" + path + "'.");
}

// The editor of an item's value, opened as a user opens it: a double-click on
// the value, or F2 on the current row. Null when none opened.
QLineEdit* openEditor(QTreeWidget* pTree, QTreeWidgetItem* pItem, bool byKey) {
    pTree->scrollToItem(pItem);
    if (byKey) {
        // Shortcuts such as F2 act in the active window only.
        pTree->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(pTree->window())) {
            return nullptr;
        }
        pTree->setCurrentItem(pItem, 0);
        pTree->setFocus();
        QTest::keyClick(pTree, Qt::Key_F2);
    } else {
        // A double-click as the window receives it: a click, then the
        // second press that the system reports as a double-click.
        const QRect row = pTree->visualItemRect(pItem);
        const QPoint value(
            pTree->header()->sectionViewportPosition(1) + pTree->header()->sectionSize(1) / 2,
            row.center().y());
        QTest::mouseClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, value);
        QTest::mouseDClick(pTree->viewport(), Qt::LeftButton, Qt::NoModifier, value);
    }
    QLineEdit* pEditor = nullptr;
    const bool open = QTest::qWaitFor(
        [&] {
            pEditor = pTree->viewport()->findChild<QLineEdit*>();
            return pEditor && pEditor->isVisible() && pEditor->hasFocus();
        },
        2000);
    return open ? pEditor : nullptr;
}

// Types text over the editor's whole content and presses Enter.
void typeAndEnter(QLineEdit* pEditor, const QString& text) {
    pEditor->selectAll();
    QTest::keyClicks(pEditor, text);
    QTest::keyClick(pEditor, Qt::Key_Return);
}

// A value edited in place takes effect in the running set, shows in bold
// until the set is saved, and Save writes it. The keys typed go to the
// editor, not to the application's shortcuts ("5", "q", Ctrl+S and F11 are
// shortcuts of the main window).
TEST_F(ParamWindowTest, ValueEditedInPlaceIsTakenMarkedAndSaved) {
    // A shown window with the main window's kind of shortcuts.
    QWidget shortcuts;
    int fired = 0;
    for (const char* key : {"5", "q", "0", "Ctrl+s", "F11"}) {
        auto* pShortcut = new QShortcut(QKeySequence(key), &shortcuts);
        pShortcut->setContext(Qt::ApplicationShortcut);
        QObject::connect(pShortcut, &QShortcut::activated, [&fired] { fired++; });
    }
    shortcuts.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shortcuts));
    _pWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_pWindow));
    // Without an editor the window's keys do reach them.
    _pTree->setFocus();
    QTest::keyClick(_pTree, Qt::Key_5);
    ASSERT_EQ(fired, 1) << "the stand-in shortcut does not fire at all";
    fired = 0;

    Params* p = Params::getInstance();
    Values expected = Values::of(*p);
    QTreeWidgetItem* pItem = itemAt(_pTree, {"GR", "Tcell", "probRec"});
    QTreeWidgetItem* pOther = itemAt(_pTree, {"GR", "Mtb", "growthRateExtMtb"});
    ASSERT_TRUE(pItem && pOther);
    ASSERT_FALSE(pItem->font(1).bold());

    QLineEdit* pEditor = openEditor(_pTree, pItem, false);
    ASSERT_NE(pEditor, nullptr) << "a double-click opened no editor";
    EXPECT_EQ(pEditor->text(), "0.1");
    QTest::keyClick(pEditor, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(pEditor, Qt::Key_F11);
    ASSERT_TRUE(pEditor->hasFocus());
    typeAndEnter(pEditor, "0.05");
    EXPECT_EQ(fired, 0) << "keys typed into the editor acted as shortcuts";
    QTRY_COMPARE(p->getParam(PARAM_TCELL_PROB_REC), 0.05);
    EXPECT_EQ(pItem->text(1), "0.05");
    EXPECT_TRUE(pItem->font(1).bold());
    EXPECT_TRUE(pItem->font(0).bold());
    EXPECT_EQ(pItem->foreground(1).color(), _pWindow->palette().color(QPalette::Link));
    EXPECT_NE(pOther->foreground(1).color(), _pWindow->palette().color(QPalette::Link));
    EXPECT_EQ(pItem->toolTip(1), "Changed; the last file loaded or saved has 0.1");
    EXPECT_FALSE(pOther->font(1).bold());

    // Only that value changed, and the next edit, by F2, adds to it.
    pEditor = openEditor(_pTree, pOther, true);
    ASSERT_NE(pEditor, nullptr) << "F2 opened no editor";
    typeAndEnter(pEditor, "q0");
    EXPECT_EQ(fired, 0) << "keys typed into the editor acted as shortcuts";
    {
        DialogScript dialogs;
        dialogs.readMessage();
        // "q0" is no number: refused, in a box (tested below in full).
        QTRY_VERIFY(dialogs.finished());
    }
    pEditor = openEditor(_pTree, pOther, true);
    ASSERT_NE(pEditor, nullptr);
    typeAndEnter(pEditor, "0.004");
    QTRY_COMPARE(p->getParam(PARAM_MTB_GROWTH_RATE_EXT_MTB), 0.004);
    expected = Values::of(*p);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = dir.filePath("edited.xml");
    DialogScript save;
    save.chooseFile(saved);
    click("pushButtonSave");
    EXPECT_TRUE(save.finished());
    EXPECT_TRUE(save.unexpected().empty()) << save.unexpected().front();
    EXPECT_FALSE(pItem->font(1).bold()) << "saved values are still marked";
    EXPECT_FALSE(pOther->font(1).bold()) << "saved values are still marked";

    // The file holds both edits: loaded into a set of its own, it is the
    // running set.
    std::unique_ptr<ParamItfc> pLoaded = p->createFresh();
    ASSERT_TRUE(pLoaded->load(saved.toLocal8Bit().constData()));
    EXPECT_TRUE(Values::of(static_cast<Params&>(*pLoaded)) == expected);
}

// A value the parameter file would refuse is refused with the reader's own
// lines in a box; the running set and the tree stay as they were.
TEST_F(ParamWindowTest, RefusedEditShowsTheReaderAndKeepsTheSet) {
    struct Case {
        std::vector<QString> path;
        QString typed;
    };
    const std::vector<Case> cases = {
        {{"GR", "Mtb", "growthRateExtMtb"}, "fast"},
        {{"GR", "Tcell", "probRec"}, "1.5"},
        {{"GR", "nrSources"}, "-3"},
        {{"GR", "KD1"}, "0"},
    };
    Params* p = Params::getInstance();
    const Values before = Values::of(*p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QTreeWidgetItem* pItem = itemAt(_pTree, c.path);
        ASSERT_NE(pItem, nullptr);
        const QString shown = pItem->text(1);
        QLineEdit* pEditor = openEditor(_pTree, pItem, true);
        ASSERT_NE(pEditor, nullptr);
        DialogScript dialogs;
        dialogs.readMessage();
        ::testing::internal::CaptureStderr();
        typeAndEnter(pEditor, c.typed);
        QTRY_VERIFY(dialogs.finished());
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(dialogs.unexpected().empty()) << dialogs.unexpected().front();
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.messages()[0].title, "Vize ZIV");
        EXPECT_EQ(dialogs.messages()[0].icon, QMessageBox::Critical);
        const QString name = c.path[c.path.size() - 2] + "." + c.path.back();
        EXPECT_FALSE(errors.empty()) << "the reader says nothing";
        EXPECT_EQ(dialogs.messages()[0].text, "Failed to set " + name + " to '" + c.typed + "'.\n" +
                                                  QString::fromStdString(errors).trimmed());
        EXPECT_TRUE(Values::of(*p) == before) << "a refused value changed the set";
        EXPECT_EQ(pItem->text(1), shown);
        EXPECT_FALSE(pItem->font(1).bold());
    }
    // Position lists are written in the file only: no editor opens.
    EXPECT_EQ(openEditor(_pTree, itemAt(_pTree, {"GR", "Init", "Mac"}), true), nullptr);
}

// The caseation threshold changes between two steps only when no
// compartment of the running tissue would change whether it counts as
// caseated; otherwise the box names the parameter, for an edit as for a
// loaded file.
TEST_F(ParamWindowTest, CaseationThresholdFollowsTheTissue) {
    Params* p = Params::getInstance();
    ASSERT_EQ(p->getParam(PARAM_GR_NR_KILLINGS_CASEATION), 10);
    GrGrid& grid = _pSimulation->getSimulation().getGrid();
    // (5, 5) caseated at the tenth killing; (6, 6) three killings so far.
    for (int i = 0; i < 10; i++) {
        grid.getCell(5, 5).incNrKillings();
    }
    grid.addCaseated(&grid.getCell(5, 5));
    for (int i = 0; i < 3; i++) {
        grid.getCell(6, 6).incNrKillings();
    }
    struct Case {
        const char* value;
        int changed;  // compartments that would change; 0: taken
    };
    const std::vector<Case> cases = {{"3", 1}, {"2", 1}, {"11", 1}, {"4", 0}, {"9", 0}, {"10", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DialogScript dialogs;
        if (c.changed > 0) {
            dialogs.readMessage();
        }
        ::testing::internal::CaptureStderr();
        const bool taken = _pWindow->editParam("GR.nrKillingsCaseation", c.value);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(dialogs.finished());
        EXPECT_TRUE(dialogs.unexpected().empty()) << dialogs.unexpected().front();
        EXPECT_EQ(taken, c.changed == 0);
        if (c.changed == 0) {
            EXPECT_EQ(p->getParam(PARAM_GR_NR_KILLINGS_CASEATION), std::stoi(c.value));
            continue;
        }
        EXPECT_NE(p->getParam(PARAM_GR_NR_KILLINGS_CASEATION), std::stoi(c.value));
        const std::string why = std::string("GR.nrKillingsCaseation cannot change to ") + c.value +
                                " while the run is under way: 1 compartment of the tissue "
                                "would change whether it counts as caseated. Set it in the "
                                "parameter file before the run starts.";
        EXPECT_EQ(errors, why + "\n");
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.messages()[0].text, QString("Failed to set GR.nrKillingsCaseation to '") +
                                                  c.value + "'.\n" + QString::fromStdString(why));
    }
    // A file with a threshold that would caseate (6, 6) is refused whole.
    const Values before = Values::of(*p);
    TempFile lower(completeWith({{R"(nrKillingsCaseation="10")", R"(nrKillingsCaseation="3")"},
                                 {R"(KD1="1.9e-11")", R"(KD1="3e-11")"}}));
    DialogScript dialogs;
    dialogs.readMessage();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(_pWindow->loadParamsFrom(QString::fromStdString(lower.path())));
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.messages()[0].text.contains("GR.nrKillingsCaseation cannot change to 3"));
    EXPECT_TRUE(Values::of(*p) == before);
}

}  // namespace
