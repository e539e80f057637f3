/*
 * Exercises a tree of departments that is built by merging XML into one root, together with the
 * index of device ids that the whole tree shares. Each test feeds elements to the root, then looks
 * at the written text, at lookups by coding or at the ids left in the index. Merges add up within
 * a test, so the order of the calls is part of each case, while the fixture gives every test a new
 * tree.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicegroup/device_info.h"
#include "devicegroup/dgp_dep.h"
#include "devicegroup/dgp_tree_index.h"
#include "dgp_test_util.h"

namespace {

using dgp_test::ElementText;
using dgp_test::XmlFixture;

// A root department over its own tree index, as a model holds one.
class DepTree : public ::testing::Test {
 protected:
  DepTree() : m_root(DGP::MakeRef<DGP::DGPDep>(&m_index)) {}
  // Cleared and released here, while the index that the departments were given by address is still
  // alive.
  ~DepTree() override {
    m_root->Clear();
    m_root = nullptr;
  }

  void Merge(const char* xml) {
    XmlFixture fixture(xml);
    m_root->FromXml(fixture.Root());
  }
  // A department appends its own element to the node it gets, unlike a channel, which fills one
  // made for it.
  std::string Text() const {
    return ElementText([&](pugi::xml_node holder) { m_root->ToXml(holder); });
  }
  std::vector<std::string> IndexIds() const {
    std::vector<std::string> ids;
    for (int32_t i = 0; i < m_index.GetDevIdCount(); ++i) ids.push_back(*m_index.GetDevIdAt(i));
    return ids;
  }

  // Must stay declared before m_root, whose initializer takes its address; members are built in
  // this order and destroyed in reverse.
  DGP::DGPTreeIndex m_index;
  orb::DRef<DGP::DGPDep> m_root;
};

TEST_F(DepTree, TopDepartmentMergesByCoding) {
  Merge(R"(<Department coding="001" name="HQ" sn="s1" MaxDepID="4">
      <Device id="12"/><Device id="012"/><Channel id="d$1$0$1"/><Other id="x"/>
      <Department coding="001001" name="A">
        <Department coding="001001001" name="A1"/>
      </Department>
      <Department name="nameless"/>
    </Department>)");
  Merge(R"(<Department coding="001" modifytime="t2"/>)");  // keeps what it does not name
  // The coding is looked up in the whole tree, so this reaches a department two levels down. "009"
  // is found nowhere and leaves no trace in the text.
  Merge(R"(<Department coding="001001001" name="A1 renamed"/>)");
  Merge(R"(<Department coding="009" name="nowhere"/>)");
  // Devices come first, then channels, then departments by key, so the empty key precedes
  // "001001". "12" and "012" are one member, kept in its first spelling.
  EXPECT_EQ(Text(),
            "<x><Department coding=\"001\" name=\"HQ\" modifytime=\"t2\" MaxDepID=\"4\" sn=\"s1\">"
            "<Device id=\"12\"/><Channel id=\"d$1$0$1\"/>"
            // the child without coding sits under the empty key and keeps coding "001"
            "<Department coding=\"001\" name=\"nameless\" modifytime=\"\" MaxDepID=\"0\" sn=\"\"/>"
            "<Department coding=\"001001\" name=\"A\" modifytime=\"\" MaxDepID=\"0\" sn=\"\">"
            "<Department coding=\"001001001\" name=\"A1 renamed\" modifytime=\"\" MaxDepID=\"0\" sn=\"\"/>"
            "</Department></Department></x>");
}

TEST_F(DepTree, NestedCodingsMergeWhereTheyStand) {
  Merge(R"(<Department coding="001">
      <Department coding="001001"><Department coding="001001001" name="deep"/></Department>
      <Department coding="001002"/>
    </Department>)");
  // Held two levels down: merged there, no second department.
  Merge(R"(<Department coding="001"><Department coding="001001001" sn="x"/></Department>)");
  EXPECT_EQ(m_root->GetSubDepCount(), 2);
  EXPECT_EQ(m_root->FindDep("001001001")->GetSn(), "x");
  // Present only in another branch: a second department here; the first met wins lookups.
  Merge(R"(<Department coding="001002"><Department coding="001001001" name="copy"/></Department>)");
  DGP::DGPDep* branch = m_root->FindDep("001002");
  ASSERT_NE(branch, nullptr);
  EXPECT_EQ(branch->GetSubDepCount(), 1);
  // From the root, branch 001001 is met before 001002, so "deep" is found; a search that starts at
  // the branch sees only "copy".
  EXPECT_EQ(m_root->FindDep("001001001")->GetName(), "deep");
  EXPECT_EQ(branch->FindDep("001001001")->GetName(), "copy");
  // A nested "001" merges into the department holding it.
  Merge(R"(<Department coding="001002"><Department coding="001" name="self"><Device id="m"/></Department></Department>)");
  EXPECT_EQ(branch->GetCoding(), "001");
  EXPECT_EQ(branch->GetName(), "self");
  EXPECT_EQ(branch->GetDeviceCount(), 1);
}

TEST_F(DepTree, FindParentDep) {
  Merge(R"(<Department coding="001"><Department coding="001002"/><Department coding="001003"/></Department>)");
  const struct {
    const char* code;
    const char* parent;  // null: none
  } cases[] = {
      {"001002004", "001002"}, {"001", nullptr}, {"002001", nullptr}, {"001009", "001"}, {"001002", "001"},
  };
  for (const auto& c : cases) {
    const DGP::DGPDep* parent = m_root->FindParentDep(c.code);
    if (c.parent == nullptr) {
      EXPECT_EQ(parent, nullptr) << c.code;
    } else {
      ASSERT_NE(parent, nullptr) << c.code;
      EXPECT_EQ(parent->GetCoding(), c.parent) << c.code;
    }
  }
}

TEST_F(DepTree, SubDepartmentsInCodingOrder) {
  Merge(R"(<Department coding="001"><Department coding="001002"/><Department coding="001001" name="one" sn="9"/></Department>)");
  DGP::DepInfo info;
  ASSERT_EQ(m_root->GetSubDepInfo(0, &info), 0);
  EXPECT_STREQ(info.m_coding.c_str(), "001001");
  EXPECT_STREQ(info.m_name.c_str(), "one");
  EXPECT_STREQ(info.m_sn.c_str(), "9");
  // A marker to show that calls with an index out of range, here 2 for two children, leave the
  // record alone.
  info.m_name = "kept";
  EXPECT_EQ(m_root->GetSubDepInfo(2, &info), -1);
  EXPECT_EQ(m_root->GetSubDepInfo(-1, &info), -1);
  EXPECT_STREQ(info.m_name.c_str(), "kept");
}

TEST_F(DepTree, IndexCountsListings) {
  Merge(R"(<Department coding="001">
      <Device id="X"/>
      <Department coding="001001"><Device id="X"/><Channel id="Y$1$0$1"/><Channel id="Y$1$0$2"/></Department>
      <Department coding="001002"><Channel id="bad$1"/></Department>
    </Department>)");
  // X is listed twice and Y through two channels, yet each id appears once. The empty id stays to
  // the end, as does "bad$1", which has too few "$" to name a device.
  EXPECT_EQ(IndexIds(), (std::vector<std::string>{"", "X", "Y"}));

  DGP::DGPDep* other = m_root->FindDep("001002");
  other->RemoveMember("X", DGP::kMemberDevice);  // not listed there: nothing changes
  m_root->RemoveMember("X", DGP::kMemberDevice);
  EXPECT_EQ(IndexIds(), (std::vector<std::string>{"", "X", "Y"}));  // 001001 still lists X
  DGP::DGPDep* holder = m_root->FindDep("001001");
  holder->RemoveMember("X", DGP::kMemberDevice);
  holder->RemoveMember("Y$1$0$1", DGP::kMemberChannel);
  EXPECT_EQ(IndexIds(), (std::vector<std::string>{"", "Y"}));
  // Dropping a department drops what it listed.
  m_root->RemoveMember("001001", DGP::kMemberDepartment);
  // Channel "Y$1$0$2" was the last listing of Y, and it went with its department.
  EXPECT_EQ(IndexIds(), (std::vector<std::string>{""}));
  EXPECT_EQ(m_root->FindDep("001001"), nullptr);
}

TEST_F(DepTree, AddMemberKeepsAnExistingDepartment) {
  Merge(R"(<Department coding="001"><Department coding="001001"><Device id="A"/></Department></Department>)");
  EXPECT_TRUE(m_root->AddMember(DGP::kMemberDepartment, "001001"));
  EXPECT_EQ(m_root->FindDep("001001")->GetDeviceCount(), 1);
  EXPECT_TRUE(m_root->AddMember(DGP::kMemberDepartment, "001005"));
  EXPECT_EQ(m_root->FindDep("001005")->GetCoding(), "001005");
  EXPECT_TRUE(m_root->AddMember(DGP::kMemberDevice, "B"));
  EXPECT_TRUE(m_root->AddMember(DGP::kMemberDevice, "0B"));  // not a number: another member
  EXPECT_EQ(m_root->GetDeviceCount(), 2);
}

// Trees far deeper than any stack would survive by recursion are built,
// searched, written and freed.
TEST_F(DepTree, DeepTreesNeedNoRecursion) {
  DGP::DGPDep* dep = m_root.Get();
  std::string code = "001";
  // Each coding is one character longer than its parent's, so together they reach about 200
  // million characters; raising the depth costs time and memory by its square.
  for (int i = 0; i < 20000; ++i) {
    code += "1";
    dep->AddMember(DGP::kMemberDepartment, code);
    dep = dep->FindDep(code);
    ASSERT_NE(dep, nullptr);
  }
  EXPECT_EQ(m_root->FindDep(code), dep);
  EXPECT_EQ(m_root->FindParentDep(code + "1"), dep);
  pugi::xml_document doc;
  m_root->ToXml(doc);
  // Counting stops one past the limit, so 101 means "deeper than 100" and not the real depth of
  // 20,001.
  EXPECT_EQ(DGP::DGPDep::DepNesting(doc.first_child(), 100), 101);
  // Takes the whole chain away through its top link. The local dep points into that chain, so it
  // must not be used from here on.
  m_root->RemoveMember("0011", DGP::kMemberDepartment);
  EXPECT_EQ(m_root->GetSubDepCount(), 0);
}

}  // namespace
