/*
 * Checks the tree of groups and values that Params exposes: its shape, its parent links and its
 * agreement with the saved file. The order of getChildren matters throughout, because the saved
 * text must list names in the order a walk of the tree meets them. The tests on the shared tree
 * only read it, and just the comparison with the saved text loads a file. The deletion test builds
 * a small tree of its own, so the shared one stays whole.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "paramfixture.h"
#include "params/paramnodeitem.h"
#include "params/params.h"
#include "params/paramvalueitem.h"

using namespace paramtest;

namespace {

// Names of the direct children in their stored order: the groups if nodes is true, otherwise the
// values.
std::vector<std::string> childNames(const ParamNodeItem* pNode, bool nodes) {
    std::vector<std::string> names;
    for (const ParamItem* pItem : pNode->getChildren()) {
        if (pItem->isNodeItem() == nodes) {
            names.push_back(pItem->getName());
        }
    }
    return names;
}

// Depth first, groups before values: the element and attribute names in the
// order a saved file lists them.
void walk(const ParamNodeItem* pNode, std::vector<std::string>* pNames) {
    // The "<" marks a group, so that it equals the opening line of its element in the saved text
    // and cannot be confused with an attribute.
    pNames->push_back("<" + pNode->getName());
    for (const ParamItem* pItem : pNode->getChildren()) {
        // The cast is valid only after isValueItem, so that test has to come first. Position
        // sequences are left out here, and the caller likewise drops their " row = " lines from
        // the saved text.
        if (pItem->isValueItem() && static_cast<const ParamValueItem*>(pItem)->getType() !=
                                        ParamValueItem::PARAM_POS_SEQUENCE) {
            pNames->push_back(pItem->getName());
        }
    }
    // A second pass, because an element's attributes are written before its nested elements.
    // Descending in the first pass would mix the two.
    for (const ParamItem* pItem : pNode->getChildren()) {
        if (pItem->isNodeItem()) {
            walk(static_cast<const ParamNodeItem*>(pItem), pNames);
        }
    }
}

}  // namespace

TEST(ParamTreeTest, ShapeOfTheTree) {
    const Params* p = Params::getInstance();
    const ParamNodeItem* pRoot = p->getRoot();
    EXPECT_EQ(pRoot->getName(), "GR");
    EXPECT_EQ(pRoot->getParent(), nullptr);
    EXPECT_EQ(childNames(pRoot, true),
              (std::vector<std::string>{"Mac", "Mg", "Tcell", "Mtb", "Init"}));
    const std::vector<std::string> grValues = childNames(pRoot, false);
    // Fatal, since the fixed indexes below need all 17 entries. Fifteen reals come first, ending
    // at index 14, and the two integers follow.
    ASSERT_EQ(grValues.size(), 17u);
    EXPECT_EQ(grValues.front(), "diffusivityTNF");
    EXPECT_EQ(grValues[14], "effectRecCXCL9");
    EXPECT_EQ(grValues[15], "nrSources");
    EXPECT_EQ(grValues[16], "nrKillingsCaseation");

    const ParamNodeItem* pTcell = p->getNodeItem(PARAM_TCELL);
    EXPECT_EQ(childNames(pTcell, true), (std::vector<std::string>{"Tgam", "Tcyt", "Treg"}));
    EXPECT_EQ(
        childNames(pTcell, false),
        (std::vector<std::string>{"probRec", "probMoveToMac", "probMoveToMg", "probMoveToTcell",
                                  "movementBonusFactor", "maxAge", "timeRecEnabled"}));

    const ParamNodeItem* pMtb = p->getNodeItem(PARAM_MTB);
    EXPECT_TRUE(childNames(pMtb, true).empty());
    EXPECT_EQ(childNames(pMtb, false).size(), 3u);

    const ParamNodeItem* pInit = p->getNodeItem(PARAM_INIT);
    ASSERT_EQ(pInit->getChildren().size(), 3u);
    for (const ParamItem* pItem : pInit->getChildren()) {
        // Fatal, because the cast below is undefined for an item that is not a value.
        ASSERT_TRUE(pItem->isValueItem());
        const auto* pValue = static_cast<const ParamValueItem*>(pItem);
        EXPECT_EQ(pValue->getType(), ParamValueItem::PARAM_POS_SEQUENCE);
        EXPECT_TRUE(pValue->getUnit().empty());
    }
}

// Parents are compared by address: the group reached from a leaf must be the very object
// getNodeItem returns. The index of a leaf is its enumeration value, which links it to the value
// in Params.
TEST(ParamTreeTest, LeavesHangUnderTheirElement) {
    const Params* p = Params::getInstance();
    const ParamValueItem* pTgamTnf = p->getItem(PARAM_TGAM_D_TNF);
    EXPECT_EQ(pTgamTnf->getParent(), p->getNodeItem(PARAM_TGAM));
    EXPECT_EQ(pTgamTnf->getParent()->getParent(), p->getNodeItem(PARAM_TCELL));
    EXPECT_EQ(pTgamTnf->getIndex(), PARAM_TGAM_D_TNF);
    EXPECT_EQ(pTgamTnf->getType(), ParamValueItem::PARAM_DOUBLE);
    EXPECT_EQ(pTgamTnf->getUnit(), "#molecules/6s");
    EXPECT_EQ(p->getItem(PARAM_MAC_MAX_AGE)->getType(), ParamValueItem::PARAM_INT);
    EXPECT_EQ(p->getItem(PARAM_MAC_MAX_AGE)->getDescription(), "Maximal macrophage age");
}

TEST(ParamTreeTest, WalkMatchesSavedFileOrder) {
    std::vector<std::string> errors;
    // With the complete file loaded, the attributes in the tree have lines in the saved text to
    // match.
    ASSERT_TRUE(loadCapturing(completePath(), &errors));
    std::vector<std::string> walked;
    walk(Params::getInstance()->getRoot(), &walked);

    std::ostringstream saved;
    Params::getInstance()->save(saved);
    std::vector<std::string> written;
    for (const std::string& line : lines(saved.str())) {
        // Strips the indentation, so that only the order counts and not the depth.
        const std::string text = line.substr(line.find_first_not_of('\t'));
        // Reduces an attribute line such as maxAge = "14400" to maxAge. The next branch keeps
        // opening lines whole and skips closing tags and position rows.
        if (text.find(" = ") != std::string::npos && text[0] != '<') {
            written.push_back(text.substr(0, text.find(" = ")));
        } else if (text[0] == '<' && text[1] != '/' && text.find(" row = ") == std::string::npos) {
            written.push_back(text);
        }
    }
    EXPECT_EQ(walked, written);
}

// Constructing an item with a parent adds it to that parent's children, and deleting it takes it
// out again. Otherwise the parent would keep a dangling pointer.
TEST(ParamTreeTest, DestroyingAnItemDetachesIt) {
    ParamNodeItem root(nullptr, "root", "", 0);
    auto* pChild = new ParamNodeItem(&root, "child", "", 1);
    auto* pLeaf = new ParamValueItem(pChild, "leaf", "", 0, "u", ParamValueItem::PARAM_INT);
    new ParamValueItem(&root, "other", "", 1, "", ParamValueItem::PARAM_DOUBLE);
    ASSERT_EQ(pChild->getChildren().size(), 1u);
    // Deleting from the leaf upwards lets each removal be checked in a parent that still exists.
    delete pLeaf;
    EXPECT_TRUE(pChild->getChildren().empty());
    delete pChild;
    // Only the deleted child may go; its sibling stays and moves to index 0.
    ASSERT_EQ(root.getChildren().size(), 1u);
    EXPECT_EQ(root.getChildren()[0]->getName(), "other");
}
