#include "run/simulation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/grsimulation.h"
#include "model/modeltest.h"
#include "model/rand.h"

using namespace modeltest;

namespace {

// Few ramified microglia, so that a step is quick; the infection of the
// fixture file stays.
const std::vector<ParamChange> kSmall = {{"Mg", "initNumber", "20"}};

// The settings a run is started with here: the explicit diffusion scheme and
// an outcome test on bacteria that samples every step but never comes due by
// itself, so that only the final test of a run gives its slot a verdict.
void configure(GrSimulation& sim) {
    sim.setDiffusionMethod(DIFF_FTCS_SWAP);
    sim.setOutcomeMethod(0, OUTCOME_MTB, 0.05, 100000, 1);
}

std::string gridText(const GrGrid& grid) {
    std::ostringstream out;
    grid.serialize(out);
    return out.str();
}

// The saved state of a model after the given steps, stepped in this thread.
std::string stateAfter(int steps) {
    GrSimulation sim;
    configure(sim);
    sim.init();
    for (int i = 0; i < steps; i++) {
        sim.solve();
    }
    std::ostringstream out;
    sim.serialize(out);
    return out.str();
}

// A saved state at step 0 whose statistics, which the stop condition reads,
// show the given totals of bacteria and TNF. The amounts lie in the grid and
// in one infected macrophage, so that the statistics agree with the file.
std::string clearedState(double extMtb, double intMtb, double tnf) {
    GrSimulation sim;
    configure(sim);
    sim.getGrid().getCell(0, 0).setExtMtb(extMtb);
    sim.getGrid().tnf(1, 1) = tnf;
    sim.addMac(Mac(0, 10, 10, MAC_INFECTED, intMtb, false, false));
    sim.getStats().reset();
    sim.getStats().addTotExtMtb(extMtb);
    sim.getStats().addTotIntMtb(intMtb);
    sim.getStats().addTotTNF(tnf);
    std::ostringstream out;
    sim.serialize(out);
    return out.str();
}

// Holds the visible-copy lock for a scope, as the main window does for a pause.
class Paused {
public:
    explicit Paused(const Simulation& sim) : _sim(sim) { _sim.lock(); }
    ~Paused() { _sim.unlock(); }
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

private:
    const Simulation& _sim;
};

// Whether the condition came true within 30 s; checks it every millisecond.
bool eventually(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(1);
    }
    return true;
}

int shownTime(const Simulation& sim) {
    Paused paused(sim);
    return sim.getTime();
}

class SimulationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(loadParams(kSmall), "");
        g_Rand.setSeed(17);
    }

    // Counts stopConditionMet as the main window receives it: in this thread,
    // through the event queue.
    void listen(Simulation& sim) {
        QObject::connect(&sim, &Simulation::stopConditionMet, &_receiver, [this] {
            EXPECT_EQ(QThread::currentThread(), _receiver.thread());
            _signals++;
        });
    }

    // Starts the thread, waits for its end and delivers what it sent.
    void runToEnd(Simulation& sim) {
        sim.start();
        ASSERT_TRUE(sim.wait(30000)) << "the thread did not end";
        QCoreApplication::processEvents();
    }

    // Changes the settings of the working model between two steps, as the
    // windows do.
    static void configureRun(Simulation& sim) {
        Paused paused(sim);
        sim.lockModel();
        configure(sim.getSimulation());
        sim.unlockModel();
    }

    // Loads a saved state, with the outcome test set first so that the
    // state's test windows are taken over.
    static void load(Simulation& sim, const std::string& state) {
        configureRun(sim);
        std::istringstream in(state);
        ASSERT_TRUE(sim.loadState(in));
    }

    QObject _receiver;
    int _signals = 0;
};

// A thread that is still running when a test fails is stopped before the
// Simulation goes.
struct Joined {
    Simulation& sim;
    ~Joined() {
        sim.stop();
        if (!sim.wait(30000)) {
            ADD_FAILURE() << "the thread did not end after stop()";
            sim.terminate();
            sim.wait();
        }
    }
};

}  // namespace

TEST_F(SimulationTest, NewSimulationShowsTheInitialState) {
    Simulation sim;
    Paused paused(sim);
    EXPECT_TRUE(sim.getModified());
    EXPECT_EQ(sim.getTime(), 0);
    const GrSimulation& model = sim.getSimulation();
    EXPECT_EQ(sim.getMacList().size(), model.getMacList().size());
    EXPECT_EQ(sim.getMgList().size(), model.getMgList().size());
    // The two infected macrophages, the infected and 20 ramified microglial cells.
    EXPECT_GE(sim.getMacList().size(), 2u);
    EXPECT_EQ(sim.getMgList().size(), 21u);
    ASSERT_NE(sim.getGrid().getCell(50, 50).getAgent(0), nullptr);
    EXPECT_EQ(sim.getGrid().getCell(50, 50).getAgent(0)->getAgentType(), MAC);
    EXPECT_EQ(gridText(sim.getGrid()), gridText(model.getGrid()));
    EXPECT_EQ(sim.getStats().getTotIntMtb(), 3.0);
    EXPECT_EQ(sim.getStats().getTotExtMtb(), 1.0);
}

// The windows read agents through the compartments of the visible copy while
// the thread steps the working model: those compartments must hold the
// visible agents, in the same slots, never the working ones.
TEST_F(SimulationTest, VisibleCompartmentsHoldTheVisibleAgents) {
    Simulation sim;
    configure(sim.getSimulation());
    for (int i = 0; i < 3; i++) {
        sim.step();
    }
    Paused paused(sim);
    std::set<const Agent*> visibleAgents;
    for (const Mac& mac : sim.getMacList()) visibleAgents.insert(&mac);
    for (const Mg& mg : sim.getMgList()) visibleAgents.insert(&mg);
    for (const Tgam& tgam : sim.getTgamList()) visibleAgents.insert(&tgam);
    for (const Tcyt& tcyt : sim.getTcytList()) visibleAgents.insert(&tcyt);
    for (const Treg& treg : sim.getTregList()) visibleAgents.insert(&treg);
    int placed = 0;
    const GrGrid& working = sim.getSimulation().getGrid();
    for (int row = 0; row < NROWS; row++) {
        for (int col = 0; col < NCOLS; col++) {
            for (int slot = 0; slot < 2; slot++) {
                const Agent* pShown = sim.getGrid().getCell(row, col).getAgent(slot);
                const Agent* pWorking = working.getCell(row, col).getAgent(slot);
                ASSERT_EQ(pShown == nullptr, pWorking == nullptr) << row << "," << col;
                if (!pShown) {
                    continue;
                }
                placed++;
                EXPECT_TRUE(visibleAgents.count(pShown)) << row << "," << col;
                EXPECT_EQ(pShown->getAgentType(), pWorking->getAgentType());
                EXPECT_EQ(pShown->getRow(), row);
                EXPECT_EQ(pShown->getCol(), col);
            }
        }
    }
    EXPECT_GT(placed, 20);
}

// A headless run copies only the time and the statistics of each step; they
// must still follow the working model, while the tissue is left as it was.
TEST_F(SimulationTest, WithoutTheTissueCopyTimeAndStatisticsStillFollow) {
    Simulation sim;
    configure(sim.getSimulation());
    sim.setCopiesTissue(false);
    const std::string initialGrid = gridText(sim.getGrid());
    for (int i = 0; i < 3; i++) {
        sim.step();
    }
    Paused paused(sim);
    const GrSimulation& model = sim.getSimulation();
    EXPECT_EQ(sim.getTime(), 3);
    EXPECT_EQ(sim.getStats().getTotExtMtb(), model.getStats().getTotExtMtb());
    EXPECT_EQ(sim.getStats().getTotTNF(), model.getStats().getTotTNF());
    EXPECT_EQ(sim.getStats().getNrMac(), model.getStats().getNrMac());
    EXPECT_NE(gridText(model.getGrid()), initialGrid);
    EXPECT_EQ(gridText(sim.getGrid()), initialGrid);
}

// Copying on request: a step is copied when the last copy has been taken,
// when it is due for output and when it ends the run; otherwise the visible
// copy stays as it was. catchUp brings a lagging copy up to the model.
TEST_F(SimulationTest, CopyOnRequestCopiesTakenHeldAndFinalStepsOnly) {
    Simulation sim;
    configure(sim.getSimulation());
    sim.setCopyOnRequest(true);
    sim.setHoldPeriods({4});
    sim.setTimeLimit(7);
    sim.setMtbClearance(false);
    const auto shows = [&sim](int time) {
        Paused paused(sim);
        sim.lockModel();
        const bool same = gridText(sim.getGrid()) == gridText(sim.getSimulation().getGrid());
        sim.unlockModel();
        return sim.getTime() == time && (same || time != sim.getSimulation().getTime());
    };
    // The initial copy is not taken yet: steps 1 and 2 are not copied.
    EXPECT_FALSE(sim.step());
    EXPECT_FALSE(sim.step());
    EXPECT_TRUE(shows(0));
    sim.setModified(false);
    EXPECT_FALSE(sim.step());
    EXPECT_TRUE(shows(3)) << "the step after a taken copy";
    EXPECT_FALSE(sim.step());
    EXPECT_TRUE(shows(4)) << "a step due for output";
    EXPECT_TRUE(sim.isAwaitingRelease());
    sim.releaseCopy();
    EXPECT_FALSE(sim.step());
    EXPECT_TRUE(shows(4));
    EXPECT_TRUE(sim.catchUp());
    EXPECT_TRUE(shows(5)) << "caught up";
    EXPECT_FALSE(sim.catchUp());
    EXPECT_FALSE(sim.step());
    EXPECT_TRUE(shows(5));
    EXPECT_TRUE(sim.step());
    EXPECT_TRUE(shows(7)) << "the last step";
}

// Every run here starts from a state saved at step 3 whose outcome test has
// samples; the time limit decides how many steps follow. The end always runs
// the final test, shows its verdict and announces itself once.
TEST_F(SimulationTest, TimeLimitEndsTheRunWithFinalTestAndSignal) {
    const std::string saved = stateAfter(3);
    struct Case {
        int limit;
        int endTime;
    };
    for (const Case& c : std::vector<Case>{{0, 3}, {3, 3}, {5, 5}}) {
        SCOPED_TRACE("time limit " + std::to_string(c.limit));
        _signals = 0;
        Simulation sim;
        listen(sim);
        load(sim, saved);
        {
            Paused paused(sim);
            ASSERT_EQ(sim.getStats().getOutcome(0), GR_NONE);
            sim.setTimeLimit(c.limit);
            sim.setMtbClearance(false);
        }
        runToEnd(sim);

        Paused paused(sim);
        EXPECT_EQ(sim.getTime(), c.endTime);
        EXPECT_EQ(sim.getSimulation().getTime(), c.endTime);
        EXPECT_NE(sim.getStats().getOutcome(0), GR_NONE) << "no final outcome test";
        EXPECT_EQ(_signals, 1);
        EXPECT_EQ(gridText(sim.getGrid()), gridText(sim.getSimulation().getGrid()));
        EXPECT_EQ(sim.getMacList().size(), sim.getSimulation().getMacList().size());
    }
}

// Without a limit and without clearance only stop() ends the run: the step
// under way is finished and shown, then the thread ends without the final
// test and without the signal.
TEST_F(SimulationTest, StopEndsAnUnlimitedRunAfterTheStepUnderWay) {
    Simulation sim;
    Joined joined{sim};
    listen(sim);
    load(sim, stateAfter(0));
    {
        Paused paused(sim);
        sim.setTimeLimit(-1);
        sim.setMtbClearance(false);
    }
    sim.start();
    ASSERT_TRUE(eventually([&] { return shownTime(sim) >= 3; }));
    int stoppedAt = 0;
    {
        // While the copy is locked the thread is somewhere in the next step.
        Paused paused(sim);
        stoppedAt = sim.getTime();
        sim.stop();
    }
    ASSERT_TRUE(sim.wait(30000));
    QCoreApplication::processEvents();

    Paused paused(sim);
    EXPECT_EQ(sim.getTime(), stoppedAt + 1);
    EXPECT_EQ(sim.getStats().getOutcome(0), GR_NONE) << "the final test ran";
    EXPECT_EQ(_signals, 0);
}

TEST_F(SimulationTest, StopBeforeStartGivesExactlyOneStep) {
    Simulation sim;
    listen(sim);
    configureRun(sim);
    {
        Paused paused(sim);
        sim.setTimeLimit(-1);
        sim.setMtbClearance(false);
    }
    sim.stop();
    runToEnd(sim);
    EXPECT_EQ(shownTime(sim), 1);
    EXPECT_EQ(_signals, 0);

    // A second start runs on from the working state; the flag still holds.
    runToEnd(sim);
    EXPECT_EQ(shownTime(sim), 2);
    EXPECT_EQ(_signals, 0);
}

TEST_F(SimulationTest, LoadStateShowsItsTimeAtOnceAndClearsAPendingStop) {
    const std::string saved = stateAfter(4);
    Simulation sim;
    listen(sim);
    sim.stop();
    load(sim, saved);
    {
        Paused paused(sim);
        EXPECT_EQ(sim.getTime(), 4);
        EXPECT_TRUE(sim.getModified());
        sim.setTimeLimit(7);
        sim.setMtbClearance(false);
    }
    runToEnd(sim);
    // A stop still pending would have ended the run after one step.
    EXPECT_EQ(shownTime(sim), 7);
    EXPECT_EQ(_signals, 1);
}

TEST_F(SimulationTest, RefusedStateKeepsTheShownModel) {
    Simulation sim;
    const int macs = static_cast<int>(sim.getMacList().size());
    std::istringstream in("GrSimulation_Start\n12022010\nnot a number\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sim.loadState(in));
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    Paused paused(sim);
    EXPECT_EQ(sim.getTime(), 0);
    EXPECT_EQ(static_cast<int>(sim.getMacList().size()), macs);
}

// Clearance: both bacteria totals exactly 0 and TNF below ten times the
// spacing of doubles at 1.
TEST_F(SimulationTest, ClearanceNeedsNoBacteriaAndTnfBelowTheLimit) {
    constexpr double kLimit = 2.220446049250313e-15;
    struct Case {
        const char* name;
        double extMtb;
        double intMtb;
        double tnf;
        bool cleared;
    };
    const std::vector<Case> cases = {
        {"nothing left", 0, 0, 0, true},
        {"TNF 1e-16", 0, 0, 1e-16, true},
        {"TNF just below the limit", 0, 0, std::nextafter(kLimit, 0.0), true},
        {"TNF at the limit", 0, 0, kLimit, false},
        {"TNF 1e-10", 0, 0, 1e-10, false},
        {"a trace of extracellular Mtb", 1e-300, 0, 0, false},
        {"a trace of intracellular Mtb", 0, 1e-300, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulation sim;
        load(sim, clearedState(c.extMtb, c.intMtb, c.tnf));
        Paused paused(sim);
        sim.setTimeLimit(-1);
        EXPECT_EQ(sim.stopCondition(), c.cleared);
        sim.setMtbClearance(false);
        EXPECT_FALSE(sim.stopCondition());
        // A limit holds whatever is left.
        sim.setTimeLimit(0);
        EXPECT_TRUE(sim.stopCondition());
    }
}

// The thread tests clearance before its first step: a cleared state ends at
// once with the signal; TNF of 1e-10 lets it step on.
TEST_F(SimulationTest, ClearedStateEndsTheRunWithoutAStep) {
    struct Case {
        const char* name;
        double tnf;
        bool stepped;
    };
    for (const Case& c :
         std::vector<Case>{{"TNF 1e-16", 1e-16, false}, {"TNF 1e-10", 1e-10, true}}) {
        SCOPED_TRACE(c.name);
        _signals = 0;
        Simulation sim;
        listen(sim);
        load(sim, clearedState(0, 0, c.tnf));
        {
            Paused paused(sim);
            // The limit only ends a run that clearance did not end.
            sim.setTimeLimit(3);
            sim.setMtbClearance(true);
        }
        runToEnd(sim);
        EXPECT_EQ(shownTime(sim) > 0, c.stepped);
        EXPECT_EQ(_signals, 1);
    }
}

// A pause is the visible-copy lock held by the window thread: the thread
// finishes the step under way and waits before its copy; the release lets it
// go on. Settings changed during the pause reach the running thread.
TEST_F(SimulationTest, HeldLockPausesTheThreadBeforeItsNextCopy) {
    Simulation sim;
    Joined joined{sim};
    configureRun(sim);
    {
        Paused paused(sim);
        sim.setTimeLimit(-1);
        sim.setMtbClearance(false);
    }
    sim.start();
    ASSERT_TRUE(eventually([&] { return shownTime(sim) >= 2; }));

    int pausedAt = 0;
    {
        Paused paused(sim);
        pausedAt = sim.getTime();
        sim.setModified(false);
        sim.setDelay(1);
        // Long enough for many steps, were the thread not held.
        QThread::msleep(300);
        EXPECT_EQ(sim.getTime(), pausedAt);
        EXPECT_FALSE(sim.getModified());
        sim.lockModel();
        EXPECT_LE(sim.getSimulation().getTime(), pausedAt + 1);
        sim.unlockModel();
        EXPECT_TRUE(sim.isRunning());
    }
    EXPECT_TRUE(eventually([&] { return shownTime(sim) >= pausedAt + 3; }));
    Paused paused(sim);
    EXPECT_TRUE(sim.getModified());
}

// With hold periods 2 and 3 the thread stops after every copy whose step is a
// multiple of either and waits, its working model no further than the copy,
// until the copy is released; other steps pass. A stop ends a wait.
TEST_F(SimulationTest, CopyDueForOutputWaitsUntilReleased) {
    Simulation sim;
    Joined joined{sim};
    listen(sim);
    configureRun(sim);
    {
        Paused paused(sim);
        sim.setTimeLimit(7);
        sim.setMtbClearance(false);
        sim.setHoldPeriods({0, 2, 3});
    }
    sim.start();
    std::vector<int> held;
    while (!sim.isFinished()) {
        bool waiting = false;
        {
            Paused paused(sim);
            waiting = sim.isAwaitingRelease();
        }
        if (!waiting) {
            QThread::msleep(1);
            continue;
        }
        Paused paused(sim);
        held.push_back(sim.getTime());
        sim.lockModel();
        EXPECT_EQ(sim.getSimulation().getTime(), sim.getTime()) << "stepped past a held copy";
        sim.unlockModel();
        sim.releaseCopy();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(held, (std::vector<int>{2, 3, 4, 6}));
    EXPECT_EQ(shownTime(sim), 7);
    EXPECT_EQ(_signals, 1);
}

TEST_F(SimulationTest, StopEndsAWaitForRelease) {
    Simulation sim;
    Joined joined{sim};
    listen(sim);
    configureRun(sim);
    {
        Paused paused(sim);
        sim.setTimeLimit(-1);
        sim.setMtbClearance(false);
        sim.setHoldPeriods({1});
    }
    sim.start();
    ASSERT_TRUE(eventually([&] {
        Paused paused(sim);
        return sim.isAwaitingRelease();
    }));
    // Held: the time does not advance.
    QThread::msleep(100);
    EXPECT_EQ(shownTime(sim), 1);
    sim.stop();
    ASSERT_TRUE(sim.wait(30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownTime(sim), 1);
    EXPECT_EQ(_signals, 0);
}

// An intervention on the caseation threshold is refused, naming the
// parameter, when it would change which compartments count as caseated; one
// that changes none is applied.
TEST_F(SimulationTest, CaseationInterventionFollowsTheTissue) {
    ASSERT_EQ(Params::getInstance()->getParam(PARAM_GR_NR_KILLINGS_CASEATION), 10);
    for (const auto& [value, applied] : {std::pair{"4", true}, std::pair{"3", false}}) {
        SCOPED_TRACE(value);
        Simulation sim;
        configure(sim.getSimulation());
        GridCell& cell = sim.getSimulation().getGrid().getCell(6, 6);
        for (int i = 0; i < 3; i++) {
            cell.incNrKillings();
        }
        InterventionSchedule::Intervention at;
        at._assignment = std::string("GR.nrKillingsCaseation=") + value;
        sim.setInterventions(InterventionSchedule({at}));
        std::ostringstream err;
        EXPECT_EQ(sim.intervene(err), applied);
        // A refused one leaves the set as it was.
        EXPECT_EQ(Params::getInstance()->getParam(PARAM_GR_NR_KILLINGS_CASEATION),
                  applied ? 4 : 10);
        EXPECT_EQ(err.str(), applied ? ""
                                     : "GR.nrKillingsCaseation cannot change to 3 while the run is "
                                       "under way: 1 compartment of the tissue would change "
                                       "whether it counts as caseated. Set it in the parameter "
                                       "file before the run starts.\n"
                                       "The intervention at step 0 could not be applied.\n");
        ASSERT_TRUE(Params::getInstance()->setParam("GR.nrKillingsCaseation", "10"));
    }
}
