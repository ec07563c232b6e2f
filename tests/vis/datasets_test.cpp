#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "model/macrophage.h"
#include "model/microglia.h"
#include "vis/scalardatasetcatalog.h"
#include "vis/scalardatasets.h"
#include "vis/scalargrid.h"
#include "vis/scalarnormalizer.h"
#include "vis/vectorgradientdataset.h"
#include "vis/vectorgrid.h"
#include "visfixture.h"

using namespace visfixture;

namespace {

// TNF equal to 100 row + col in every compartment: each value names its
// compartment.
class DatasetTest : public EmptyTissueTest {
protected:
    void SetUp() override {
        EmptyTissueTest::SetUp();
        _pSim = std::make_unique<Simulation>();
        GrSimulation& model = emptyModel(*_pSim);
        for (int row = 0; row < NROWS; row++) {
            for (int col = 0; col < NCOLS; col++) {
                setTnf(model, row, col, 100.0 * row + col);
            }
        }
        show(*_pSim);
    }

    float nn(float x, float y) const { return _tnf.getScalarNN(*_pSim, x, y); }
    float bl(float x, float y) const { return _tnf.getScalarBL(*_pSim, x, y); }

    std::unique_ptr<Simulation> _pSim;
    ScalarTnfDataset _tnf;
};

TEST_F(DatasetTest, NearestNeighbourRoundsHalfUpAndWrapsOnlyTheRoundingUp) {
    struct Case {
        float x, y, expected;
    };
    const Case cases[] = {
        {99.5f, 10.0f, 1000.0f},  // column 99 rounds up to 100, which is column 0
        {99.4f, 10.0f, 1099.0f},  // column 99
        {3.5f, 7.49f, 704.0f},    // x rounds up, y down
        {0.0f, 99.5f, 0.0f},      // row 99 rounds up to row 0
        {42.0f, 17.0f, 1742.0f},  // whole numbers are the compartment itself
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(nn(c.x, c.y), c.expected) << "(" << c.x << ", " << c.y << ")";
        EXPECT_FLOAT_EQ(_tnf.getScalarNN(*_pSim, math::vector<2, float>(c.x, c.y)), c.expected);
    }
}

// The names the user picks data sets by, in the combo boxes and with -g: any
// letter case finds one, the usage lists them quoted where they hold a space,
// and each name makes the data set it says.
TEST_F(DatasetTest, CatalogNamesFindTheirDataSets) {
    EXPECT_EQ(ScalarDatasetCatalog::indexOf("ccl2"), 1);
    EXPECT_EQ(ScalarDatasetCatalog::indexOf("cell density"), 7);
    EXPECT_EQ(ScalarDatasetCatalog::indexOf("CCL"), -1);
    EXPECT_EQ(ScalarDatasetCatalog::listing(),
              "TNF\nCCL2\nCCL5\nCXCL9\n\"Ext. Mtb\"\n\"Int. Mtb\"\n\"TNF extMtb\"\n\"Cell "
              "Density\"\n");
    for (const char* name : ScalarDatasetCatalog::kNames) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::unique_ptr<ScalarDataset>(ScalarDatasetCatalog::create(name)), nullptr);
    }
    EXPECT_EQ(std::unique_ptr<ScalarDataset>(ScalarDatasetCatalog::create("grad TNF")), nullptr);
    const std::unique_ptr<ScalarDataset> tnf(ScalarDatasetCatalog::create("TNF"));
    EXPECT_FLOAT_EQ(tnf->getScalar(*_pSim, 3, 4), 304.0f);
    const std::unique_ptr<ScalarDataset> ccl2(ScalarDatasetCatalog::create("CCL2"));
    EXPECT_FLOAT_EQ(ccl2->getScalar(*_pSim, 3, 4), 0.0f);
}

TEST_F(DatasetTest, BilinearMixesTheFourCompartmentsAndWrapsThePointFirst) {
    // Row 0 holds 0 at column 0 and 99 at column 99: half way is 49.5.
    EXPECT_FLOAT_EQ(bl(99.5f, 0.0f), 49.5f);
    EXPECT_FLOAT_EQ(bl(-0.5f, 0.0f), 49.5f);
    // Whole-number points give exactly the compartment's value.
    EXPECT_EQ(bl(12.0f, 34.0f), 3412.0f);
    // A quarter of the way in x and three quarters in y.
    EXPECT_FLOAT_EQ(bl(10.25f, 20.75f), 2075.0f + 10.25f);
    // Across the top edge: rows 99 and 0 in equal parts.
    EXPECT_FLOAT_EQ(bl(5.0f, 99.5f), (9905.0f + 5.0f) / 2.0f);
    EXPECT_FLOAT_EQ(bl(105.0f, -200.0f), 5.0f);
    EXPECT_FLOAT_EQ(_tnf.getScalarBL(*_pSim, math::vector<2, float>(-0.5f, 0.0f)), 49.5f);
}

TEST_F(DatasetTest, SamplersNeverLeaveTheGridWhateverThePoint) {
    for (float v : {-1e30f, -250.7f, -1e-9f, 100.0f, 1e30f, NAN, INFINITY}) {
        const float near = nn(v, 3.0f);
        const float linear = bl(3.0f, v);
        EXPECT_TRUE(near >= 0.0f && near < 10000.0f) << v;
        EXPECT_TRUE(linear >= 0.0f && linear < 10000.0f) << v;
    }
}

TEST_F(DatasetTest, GradientIsHalfTheCentralDifferenceAndWrapsAtTheEdges) {
    VectorGradientDataset gradient(new ScalarTnfDataset, false);
    math::vector<2, float> v;
    gradient.getVector(*_pSim, 40, 30, v);
    EXPECT_FLOAT_EQ(v.x(), 1.0f);
    EXPECT_FLOAT_EQ(v.y(), 100.0f);
    // Column 0 takes column 99 as its left neighbour: (1 - 99) / 2.
    gradient.getVector(*_pSim, 40, 0, v);
    EXPECT_FLOAT_EQ(v.x(), -49.0f);
    // Row 99 takes row 0 as the row above: (0 - 9800) / 2 plus nothing in x.
    gradient.getVector(*_pSim, 99, 5, v);
    EXPECT_FLOAT_EQ(v.y(), -4900.0f);
    // Indices outside the grid wrap: row -1 is row 99.
    math::vector<2, float> w;
    gradient.getVector(*_pSim, -1, 5, w);
    EXPECT_FLOAT_EQ(w.y(), v.y());

    gradient.getVectorNN(*_pSim, {0.0f, 40.0f}, v);
    EXPECT_FLOAT_EQ(v.x(), -49.0f);
    EXPECT_FLOAT_EQ(v.y(), 100.0f);
    gradient.getVectorBL(*_pSim, {30.5f, 40.0f}, v);
    EXPECT_FLOAT_EQ(v.x(), 1.0f);
    EXPECT_FLOAT_EQ(v.y(), 100.0f);
}

TEST_F(DatasetTest, BaseVectorSamplersRoundOrInterpolateTheCompartmentVectors) {
    VectorGradientDataset gradient(new ScalarTnfDataset, false);
    const VectorDataset& base = gradient;
    math::vector<2, float> v;
    // The base nearest-neighbour sampler rounds 98.5 up to column 99, whose
    // right neighbour is column 0: (0 - 98) / 2, where column 98 has 1.
    base.VectorDataset::getVectorNN(*_pSim, {98.5f, 3.0f}, v);
    EXPECT_FLOAT_EQ(v.x(), -49.0f);
    // Half way between the vectors of columns 98 and 99.
    math::vector<2, float> a, b;
    gradient.getVector(*_pSim, 3, 98, a);
    gradient.getVector(*_pSim, 3, 99, b);
    base.VectorDataset::getVectorBL(*_pSim, {98.5f, 3.0f}, v);
    EXPECT_FLOAT_EQ(v.x(), (a.x() + b.x()) / 2.0f);
}

TEST_F(DatasetTest, GridFillTakesEveryCompartmentAndItsRange) {
    ScalarGrid grid;
    EXPECT_EQ(grid._min, 3.4028235e38f);
    EXPECT_EQ(grid._max, 1.1754944e-38f);
    EXPECT_EQ(grid.item(7, 3).x, 3.0f);
    EXPECT_EQ(grid.item(7, 3).y, 7.0f);
    grid.fill(_tnf, *_pSim);
    EXPECT_EQ(grid.item(7, 3).value, 703.0f);
    EXPECT_EQ(grid._min, 0.0f);
    EXPECT_EQ(grid._max, 9999.0f);
}

TEST_F(EmptyTissueTest, CellDensityWrapsItsBlockAroundTheEdges) {
    Simulation sim;
    GrSimulation& model = emptyModel(sim);
    // Corner (0, 0) alone occupied, by bacteria.
    model.getGrid().getCell(0, 0).setExtMtb(2.0);
    show(sim);
    ScalarCellDensityDataset density;
    EXPECT_FLOAT_EQ(density.getScalar(sim, 0, 0), 1.0f / 9.0f);
    // (99, 99) sees (0, 0) across both edges; (1, 1) sees it too; (2, 2) not.
    EXPECT_FLOAT_EQ(density.getScalar(sim, 99, 99), 1.0f / 9.0f);
    EXPECT_FLOAT_EQ(density.getScalar(sim, 1, 1), 1.0f / 9.0f);
    EXPECT_EQ(density.getScalar(sim, 2, 2), 0.0f);

    // An agent and a caseated compartment next to it count as well.
    model.addMac(Mac(0, 0, 1, MAC_RESTING, 0.0, false, false));
    for (int i = 0; i < 10; i++) {
        model.getGrid().getCell(99, 0).incNrKillings();
    }
    // Bacteria that are 0 in single precision do not.
    model.getGrid().getCell(1, 0).setExtMtb(1e-50);
    show(sim);
    EXPECT_FLOAT_EQ(density.getScalar(sim, 0, 0), 3.0f / 9.0f);
}

TEST_F(EmptyTissueTest, ScalarDatasetsReadTheirQuantity) {
    Simulation sim;
    GrSimulation& model = emptyModel(sim);
    setTnf(model, 4, 5, 3.0);
    setCcl2(model, 4, 5, 32.0);
    model.getGrid().getCell(4, 5).setExtMtb(0.25);
    Mac* pMac = model.addMac(Mac(0, 4, 5, MAC_INFECTED, 0.0, false, false));
    ASSERT_NE(pMac, nullptr);
    pMac->setIntMtb(6.5);
    show(sim);
    // CCL5 and CXCL9 are the chemokine field times dCCL5 / dCCL2 = 4 / 32 and
    // dCXCL9 / dCCL2 = 8 / 32 of the fixture file.
    struct Case {
        const char* name;
        std::unique_ptr<ScalarDataset> pDataset;
        float expected;
    };
    Case cases[] = {{"TNF", std::make_unique<ScalarTnfDataset>(), 3.0f},
                    {"CCL2", std::make_unique<ScalarCcl2Dataset>(), 32.0f},
                    {"CCL5", std::make_unique<ScalarCcl5Dataset>(), 4.0f},
                    {"CXCL9", std::make_unique<ScalarCxcl9Dataset>(), 8.0f},
                    {"Ext. Mtb", std::make_unique<ScalarExtMtbDataset>(), 0.25f},
                    {"Int. Mtb", std::make_unique<ScalarIntMtbDataset>(), 6.5f},
                    {"TNF extMtb", std::make_unique<ScalarTnfAttrExtMtb>(), 3.25f},
                    {"Cell Density", std::make_unique<ScalarCellDensityDataset>(), 1.0f / 9.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.pDataset->getScalar(sim, 4, 5), c.expected) << c.name;
        EXPECT_EQ(c.pDataset->getScalar(sim, 40, 50), 0.0f) << c.name;
    }
}

TEST(ScalarNormalizerTest, MapsItsRangeOntoZeroToOne) {
    ScalarNormalizer normalizer(2.0f, 4.0f);
    EXPECT_TRUE(normalizer._clamp);
    EXPECT_EQ(normalizer.normalize(1.0f), 0.0f);
    EXPECT_EQ(normalizer.normalize(3.0f), 0.5f);
    EXPECT_EQ(normalizer.normalize(5.0f), 1.0f);
    EXPECT_EQ(normalizer.denormalize(0.5f), 3.0f);
    EXPECT_EQ(normalizer.denormalize(2.0f), 6.0f);
    // An empty range maps everything to 0.
    ScalarNormalizer empty(1.0f, 1.0f);
    EXPECT_EQ(empty.normalize(1.0f), 0.0f);
    EXPECT_EQ(empty.normalize(7.0f), 0.0f);
}

TEST(GridDumpTest, ScalarAndVectorGridsWriteRowsSeparatedBySemicolons) {
    ScalarGrid scalar(3);
    scalar.item(0, 1).value = 1.5f;
    scalar.item(2, 0).value = 1234567.0f;
    std::ostringstream out;
    scalar.serialize(out);
    EXPECT_EQ(out.str(), "3;3\n0;1.5;0\n0;0;0\n1.23457e+06;0;0\n\n");

    VectorGrid vectors(2);
    vectors.item(1, 0).vector = {0.25f, -2.0f};
    std::ostringstream vectorOut;
    vectors.serialize(vectorOut);
    EXPECT_EQ(vectorOut.str(), "2;2\n0;0\n0.25;0\n\n0;0\n-2;0\n\n");
}

}  // namespace
