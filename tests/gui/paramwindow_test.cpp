#include "gui/paramwindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dialogscript.h"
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

}  // namespace
