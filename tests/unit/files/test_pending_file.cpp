// Pending saves: what a claim takes over, what it leaves to others, and that a release removes what was merged.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/pending_file.h"
#include "support.h"

static const char BASE[] = "dunecoil.scores";

static std::string bytes_text(const std::vector<unsigned char> &bytes)
{
   return std::string(bytes.begin(), bytes.end());
}

// Another copy's pending file is taken over, but a safe save that copy
// is still writing (its temporary copy) is not: taking it would merge
// half a file and leave that copy's rename without its source.
TEST(PendingFile, AClaimTakesOtherCopiesFilesButNotASaveInProgress)
{
   ScratchDir dir(false);
   ASSERT_EQ(pending_file_write(BASE, "mine", 4), 0);
   dir.write_file("dunecoil.scores.pending.99-abc", "theirs", 6);
   dir.write_file("dunecoil.scores.pending.98-abc.tmp.saving-Qx81zA", "half", 4);
   dir.write_file("dunecoil.cfg.pending.97-abc", "other file", 10);

   PendingClaim claim;
   pending_file_claim(BASE, 64, &claim);
   std::vector<std::string> got;
   for (const std::vector<unsigned char> &bytes : claim.bytes)
      got.push_back(bytes_text(bytes));
   std::sort(got.begin(), got.end());
   EXPECT_EQ(got, (std::vector<std::string>{"mine", "theirs"}));
   bool exists = false;
   EXPECT_EQ(dir.read_file("dunecoil.scores.pending.98-abc.tmp.saving-Qx81zA", &exists), "half");
   EXPECT_TRUE(exists);
   EXPECT_EQ(dir.read_file("dunecoil.cfg.pending.97-abc", &exists), "other file");
   EXPECT_TRUE(exists);
   pending_file_release(&claim);
}

// What was merged goes with the release, so the next save does not take
// it in a second time; a claim never released stays for the next save.
TEST(PendingFile, AReleaseRemovesWhatWasMergedAndAnUnreleasedClaimStays)
{
   ScratchDir dir(false);
   dir.write_file("dunecoil.scores.pending.99-abc", "theirs", 6);

   PendingClaim first;
   pending_file_claim(BASE, 64, &first);
   ASSERT_EQ(first.names.size(), 1u);
   PendingClaim again;
   pending_file_claim(BASE, 64, &again);
   ASSERT_EQ(again.bytes.size(), 1u);
   EXPECT_EQ(bytes_text(again.bytes[0]), "theirs");

   std::string merged = again.names[0];
   pending_file_release(&again);
   EXPECT_TRUE(again.names.empty());
   EXPECT_NE(access(merged.c_str(), F_OK), 0);
   PendingClaim after;
   pending_file_claim(BASE, 64, &after);
   EXPECT_TRUE(after.names.empty());
}

// A file longer than the caller can take is not merged, and stays a
// pending file for a save that can.
TEST(PendingFile, AFileLongerThanTheBoundIsNotTaken)
{
   ScratchDir dir(false);
   dir.write_file("dunecoil.scores.pending.99-abc", "0123456789", 10);
   PendingClaim claim;
   pending_file_claim(BASE, 9, &claim);
   EXPECT_TRUE(claim.names.empty());
   PendingClaim wide;
   pending_file_claim(BASE, 10, &wide);
   ASSERT_EQ(wide.bytes.size(), 1u);
   EXPECT_EQ(bytes_text(wide.bytes[0]), "0123456789");
   pending_file_release(&wide);
}
