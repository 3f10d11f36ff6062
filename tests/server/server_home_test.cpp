// The server as the program's home: the connection string it accepts, one
// session for every table, and the password asked when libpq's files give
// none.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/receipt_tables.h"
#include "engine/base/database_error.h"
#include "home/data_location.h"
#include "receipt_rows.h"
#include "server/server_home.h"
#include "server/server_table.h"
#include "test_cluster.h"

namespace server {
namespace {

TEST(ServerHomeTest, AConnectionStringWithAPasswordOrThatDoesNotParseIsRefused) {
  struct Case {
    const char* conninfo;
    bool accepted;
  } cases[] = {
      {"host=db.office dbname=formix user=ivanova sslmode=verify-full", true},
      {"postgresql://ivanova@db.office:5433/formix", true},
      {"host=db.office password=secret", false},
      {"postgresql://ivanova:secret@db.office/formix", false},
      {"host=db.office dbname", false},
      {"host=db.office nosuchkey=1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conninfo);
    if (c.accepted) {
      EXPECT_NO_THROW(CheckConnectionString(c.conninfo));
    } else {
      try {
        home::OpenHome({c.conninfo});
        ADD_FAILURE() << "accepted";
      } catch (const tdb::EDatabaseError& e) {
        EXPECT_EQ(e.Kind(), tdb::ekInvalidValue);
        // The refusal never repeats the password.
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
      }
    }
  }
  EXPECT_EQ(DescribeConnection("host=db.office port=5433 dbname=formix user=ivanova"), "db.office:5433/formix (ivanova)");
  // No server: the data folder, as before.
  EXPECT_EQ(home::OpenHome({}).get(), &receipts::FolderHome());
}

class ServerHomeOnClusterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db_.Ready()); }
  TestDatabase db_;
};

TEST_F(ServerHomeOnClusterTest, TheFourTablesOpenThroughOneSessionAtTheFirstOpen) {
  {
    TServerTable t(db_.Connect());
    t.SetTableName("formix");
    server::UseReceiptNumbering(t);
    t.Open();
    AppendReceipts(t, 3);
  }
  int asked = 0;
  ServerHome home(db_.ConnInfo(), [&](const std::string&, bool) -> std::optional<std::string> {
    ++asked;
    return std::nullopt;
  });
  std::unique_ptr<tdb::TDataSet> receipts = home.NewDataSet();
  std::unique_ptr<tdb::TDataSet> payers = home.NewDataSet();
  home.SetTable(*receipts, receipts::receipt_table::kFile, receipts::receipt_table::kTable, "inomer");
  home.SetTable(*payers, receipts::payer_table::kFile, receipts::payer_table::kTable, "");
  receipts->Open();
  payers->Open();
  EXPECT_EQ(receipts->RecordCount(), 3);
  EXPECT_EQ(receipts->IndexFields(), "nomer");
  EXPECT_EQ(&dynamic_cast<TServerTable&>(*receipts).Connection(), &dynamic_cast<TServerTable&>(*payers).Connection());
  EXPECT_EQ(asked, 0);  // trusted: no password wanted
  home.ClearTable(*receipts);
  EXPECT_FALSE(receipts->Active());
  // A dataset outlives its home: the session stays with it.
  std::unique_ptr<tdb::TDataSet> later;
  {
    ServerHome gone(db_.ConnInfo(), {});
    later = gone.NewDataSet();
    gone.SetTable(*later, "", receipts::receipt_table::kTable, "");
  }
  later->Open();
  EXPECT_EQ(later->RecordCount(), 3);
}

// The cluster asks formix_pw for a password (scripts/test-cluster); the
// trusted roles never.
TEST_F(ServerHomeOnClusterTest, APasswordIsAskedRetriedAfterARefusalAndACancelAbortsTheOpen) {
  {
    ServerConnection admin(db_.ConnInfo());
    admin.ExecScript("DROP ROLE IF EXISTS formix_pw; CREATE ROLE formix_pw LOGIN PASSWORD 'верный пароль'");
    admin.ExecScript("GRANT SELECT ON ALL TABLES IN SCHEMA public TO formix_pw");
  }
  const std::string conninfo = db_.ConnInfo() + " user=formix_pw";
  struct Case {
    std::vector<std::optional<std::string>> answers;
    const char* outcome;  // "open", "abort", "refused"
    std::vector<bool> refusedFlags;
  } cases[] = {
      {{"верный пароль"}, "open", {false}},
      {{"неверный", "верный пароль"}, "open", {false, true}},
      {{"неверный", std::nullopt}, "abort", {false, true}},
      {{"1", "2", "3", "верный пароль"}, "refused", {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome + std::to_string(c.answers.size()));
    std::vector<bool> flags;
    ServerHome home(conninfo, [&](const std::string& server, bool refused) {
      EXPECT_NE(server.find("formix_pw"), std::string::npos);
      flags.push_back(refused);
      return c.answers.at(flags.size() - 1);
    });
    std::unique_ptr<tdb::TDataSet> t = home.NewDataSet();
    home.SetTable(*t, "", receipts::receipt_table::kTable, "");
    const std::string outcome = [&]() -> std::string {
      try {
        t->Open();
        return "open";
      } catch (const tdb::EAbort&) {
        return "abort";
      } catch (const tdb::EDatabaseError& e) {
        return e.Kind() == tdb::ekWrongPassword ? "refused" : e.what();
      }
    }();
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(flags, c.refusedFlags);
    EXPECT_EQ(t->Active(), outcome == "open");
  }
  ServerConnection admin(db_.ConnInfo());
  admin.ExecScript("DROP OWNED BY formix_pw; DROP ROLE formix_pw");
}

}  // namespace
}  // namespace server
