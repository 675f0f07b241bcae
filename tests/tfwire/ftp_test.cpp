/*
 * Runs two FTP client interfaces, the ZWFTP_ calls and the FTP_ calls, against a Python FTP server
 * on the loopback address. The fixture hands the server a scratch folder as its root, so each
 * transfer can be checked directly on disk at both ends. For the length of a test the "ftp"
 * service port points at that server, which is how FTP_Open reaches it without being given the
 * port. The two interfaces keep separate error states with their own numbers: a refused argument
 * is 11 in ZW_GetLastError but 1 in FTP_GetLastError.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/socket.h"
#include "peer.h"
#include "tfwire.h"

namespace {

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

class Ftp : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = peers::scratch_dir("wire_ftp");
        root_ = dir_ / "root";
        local_ = dir_ / "local";
        std::filesystem::create_directories(root_ / "pub");
        std::filesystem::create_directories(local_);
        data_.resize(3000);
        // 31 is odd, so any 256 bytes in a row take every value once (7, 38, ... 255, 30, ...),
        // line breaks and nulls included; a text conversion would show. 3000 is two blocks of 1024
        // and one of 952, so a full transfer also covers a short last block.
        for (std::size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<char>(i * 31 + 7);
        std::ofstream(root_ / "pub" / "data.bin", std::ios::binary) << data_;
        peer_ = std::make_unique<peers::Peer>("ftp_peer.py", std::vector<std::string>{root_.string()});
        net::set_service_port("ftp", "tcp", peer_->port());
        // Clears what an earlier test in this process may have left, since a test below expects
        // code 0 after calls that record nothing.
        ZW_ResetLastError();
    }
    // The port setting lives outside the fixture, so it must not keep pointing at a server that
    // ends with this test.
    void TearDown() override { net::set_service_port("ftp", "tcp", -1); }
    std::string address(const std::string& path) const {
        return "ftp://127.0.0.1:" + std::to_string(peer_->port()) + path;
    }
    static std::string zw_text() {
        char buf[1024];
        ZW_GetLastError(buf);
        return buf;
    }
    std::filesystem::path dir_, root_, local_;
    std::string data_;
    std::unique_ptr<peers::Peer> peer_;
};

int g_stop_calls = 0;
// Progress callback that ends a transfer at its first report, after 1024 of 3000 bytes, by
// returning 1. It serves both directions, hence the two accepted texts.
int stop_ftp_at_once(int done, int total, const char* text) {
    ++g_stop_calls;
    EXPECT_EQ(done, 1024);
    EXPECT_EQ(total, 3000);
    EXPECT_TRUE(std::strcmp(text, "FTP GET ") == 0 || std::strcmp(text, "FTP PUT ") == 0);
    return 1;
}

// The steps build on each other: the file fetched first is the source of the later uploads, and
// the folder "up" is made, filled, emptied, left and removed in that order.
TEST_F(Ftp, GetPutAndDirectories) {
    void* c = ZWFTP_Open(address("/pub").c_str(), "user", "secret");
    ASSERT_NE(c, nullptr) << zw_text();
    char dir[1024];
    ASSERT_EQ(ZWFTP_Pwd(c, dir), 1);
    EXPECT_STREQ(dir, "/pub");

    auto got = local_ / "got.bin";
    EXPECT_EQ(ZWFTP_Get(c, "data.bin", got.c_str(), 1, nullptr), 3000) << zw_text();
    EXPECT_EQ(read_file(got), data_);

    EXPECT_EQ(ZWFTP_Mkdir(c, "up"), 1);
    EXPECT_EQ(ZWFTP_Cd(c, "up"), 1);
    EXPECT_EQ(ZWFTP_Put(c, "copy.bin", got.c_str(), 1, nullptr), 3000) << zw_text();
    EXPECT_EQ(read_file(root_ / "pub" / "up" / "copy.bin"), data_);
    EXPECT_EQ(ZWFTP_Rename(c, "copy.bin", "moved.bin"), 1);
    EXPECT_TRUE(std::filesystem::exists(root_ / "pub" / "up" / "moved.bin"));
    EXPECT_EQ(ZWFTP_Remove(c, "moved.bin"), 1);
    EXPECT_EQ(ZWFTP_Remove(c, "moved.bin"), 0);  // refused, nothing recorded
    EXPECT_EQ(ZW_GetLastError(nullptr), 0);
    EXPECT_EQ(ZWFTP_Cd(c, ".."), 1);
    EXPECT_EQ(ZWFTP_Rmdir(c, "up"), 1);
    EXPECT_EQ(ZWFTP_Cd(c, "up"), 0);

    // A remote file that does not exist: -1, and no local file left open.
    auto none = local_ / "none.bin";
    EXPECT_EQ(ZWFTP_Get(c, "none.bin", none.c_str(), 1, nullptr), -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 1040);
    EXPECT_NE(zw_text().find("【none.bin】\nftp("), std::string::npos) << zw_text();
    // A local file that does not exist leaves the remote one alone.
    EXPECT_EQ(ZWFTP_Put(c, "data.bin", (local_ / "missing.bin").c_str(), 1, nullptr), -1);
    EXPECT_EQ(ZW_GetLastError(nullptr), 1040);
    EXPECT_EQ(read_file(root_ / "pub" / "data.bin"), data_);

    // The counter is global, so it is set to zero right before the transfer it has to count.
    g_stop_calls = 0;
    auto part = local_ / "part.bin";
    // A stopped transfer returns the bytes moved so far, not -1; only error code 10 tells that it
    // was stopped. The local file keeps its first 1024 bytes.
    EXPECT_EQ(ZWFTP_Get(c, "data.bin", part.c_str(), 1, stop_ftp_at_once), 1024);
    EXPECT_EQ(ZW_GetLastError(nullptr), 10);
    EXPECT_EQ(g_stop_calls, 1);
    EXPECT_EQ(read_file(part), data_.substr(0, 1024));
    // The connection is still good after a stopped transfer.
    EXPECT_EQ(ZWFTP_Put(c, "part.bin", got.c_str(), 1, stop_ftp_at_once), 1024);
    EXPECT_EQ(ZWFTP_Get(c, "data.bin", got.c_str(), 1, nullptr), 3000);
    ZWFTP_Bye(c);
}

// Each failure has its own code: a scheme other than ftp, an address that cannot be used, and a
// refused login. The last, 112014, is 100000 plus the 12014 which the raw client shows in its text
// for the same refusal.
TEST_F(Ftp, OpenFailures) {
    EXPECT_EQ(ZWFTP_Open("http://127.0.0.1/x", "user", "secret"), nullptr);
    EXPECT_EQ(ZW_GetLastError(nullptr), 1120);
    EXPECT_EQ(ZWFTP_Open("::", "user", "secret"), nullptr);
    EXPECT_EQ(ZW_GetLastError(nullptr), 1110);
    EXPECT_EQ(ZWFTP_Open(address("/").c_str(), "user", "wrong-password"), nullptr);
    EXPECT_EQ(ZW_GetLastError(nullptr), 112014);
    EXPECT_EQ(zw_text().find("wrong-password"), std::string::npos);
}

// This interface takes the buffer size along with the buffer; called with null and 0 it just
// returns the code.
std::string ftp_text() {
    char buf[1024];
    FTP_GetLastError(buf, sizeof buf);
    return buf;
}

TEST_F(Ftp, RawClient) {
    void* h = FTP_Open("127.0.0.1", "user", "secret", 1, 0);
    ASSERT_NE(h, nullptr) << ftp_text();
    EXPECT_EQ(FTP_cd(h, "pub"), 1);
    char dir[1024];
    EXPECT_EQ(FTP_pwd(h, dir), 1);
    EXPECT_STREQ(dir, "/pub");
    EXPECT_EQ(FTP_GetRemoteFileSize(h, "data.bin"), 3000);
    // A pattern works as a name here, and data.bin is the one file that fits. No match gives 0 and
    // records no error, so the result alone does not tell a missing file from an empty one.
    EXPECT_EQ(FTP_GetRemoteFileSize(h, "d*.bin"), 3000);
    EXPECT_EQ(FTP_GetRemoteFileSize(h, "nothing*"), 0);
    EXPECT_EQ(FTP_GetLastError(nullptr, 0), 0);

    auto got = local_ / "got.bin";
    EXPECT_EQ(FTP_get(h, "data.bin", got.c_str()), 3000);
    EXPECT_EQ(read_file(got), data_);
    EXPECT_EQ(FTP_mkdir(h, "new"), 1);
    // FTP_put takes the local name first and the remote name second, the reverse of ZWFTP_Put and
    // FTP_get.
    EXPECT_EQ(FTP_put(h, got.c_str(), "new/up.bin"), 3000);
    EXPECT_EQ(read_file(root_ / "pub" / "new" / "up.bin"), data_);
    // Both names are relative to /pub, so the rename also moves the file out of "new" and leaves
    // that folder empty for FTP_rmdir.
    EXPECT_EQ(FTP_rename(h, "new/up.bin", "up2.bin"), 1);
    EXPECT_EQ(FTP_rmdir(h, "new"), 1);
    EXPECT_EQ(FTP_cd(h, "new"), 0);
    // Code 4 says only that an API call failed; which call and its own error number stand in the
    // text.
    EXPECT_EQ(FTP_GetLastError(nullptr, 0), 4);
    EXPECT_EQ(ftp_text().rfind("API呼び出しでエラーが発生しました。\n【FtpSetCurrentDirectory() = 12003 [", 0), 0u)
        << ftp_text();

    char buf[5000];
    EXPECT_EQ(FTP_ReadFile(h, buf, 10), -1);  // nothing open yet
    EXPECT_EQ(FTP_GetLastError(nullptr, 0), 12);
    // "rbx" is no accepted mode. Arguments are counted from 0 in the message: handle, name, then
    // mode as ARG[2]. A null mode, as used next, opens for reading.
    EXPECT_EQ(FTP_OpenFile(h, "data.bin", "rbx"), 0);
    EXPECT_EQ(FTP_GetLastError(nullptr, 0), 1);
    EXPECT_NE(ftp_text().find("【ARG[2]】"), std::string::npos);
    ASSERT_EQ(FTP_OpenFile(h, "data.bin", nullptr), 1) << ftp_text();
    EXPECT_EQ(FTP_ReadFile(h, buf, 1000), 1000);
    // A read may return less than asked: 1000 of the 3000 bytes are gone, so 4000 yields 2000. The
    // end of the file is then 0, while -1 is kept for errors.
    EXPECT_EQ(FTP_ReadFile(h, buf + 1000, 4000), 2000);
    EXPECT_EQ(FTP_ReadFile(h, buf, 10), 0);
    EXPECT_EQ(std::string(buf, 3000), data_);
    EXPECT_EQ(FTP_CloseFile(h), 1);

    ASSERT_EQ(FTP_OpenFile(h, "stream.bin", "wb"), 1) << ftp_text();
    EXPECT_EQ(FTP_WriteFile(h, data_.data(), 1500), 1500);
    EXPECT_EQ(FTP_WriteFile(h, data_.data() + 1500, 1500), 1500);
    // The upload is compared on disk only after the close, which ends the transfer.
    EXPECT_EQ(FTP_CloseFile(h), 1);
    EXPECT_EQ(read_file(root_ / "pub" / "stream.bin"), data_);

    // FTP_Close returns null for a good handle as well as for a null one; the difference is in the
    // error code, 11 for the null handle.
    EXPECT_EQ(FTP_Close(h), nullptr);
    EXPECT_EQ(FTP_Close(nullptr), nullptr);
    EXPECT_EQ(FTP_GetLastError(nullptr, 0), 11);
    // The text handed back is always terminated, however short the buffer.
    char small[6];
    std::memset(small, 'x', sizeof small);
    FTP_GetLastError(small, sizeof small);
    EXPECT_LT(std::strlen(small), sizeof small);
}

TEST_F(Ftp, RawOpenFailureAndTimeout) {
    EXPECT_EQ(FTP_Open("127.0.0.1", "user", "bad", 1, 0), nullptr);
    EXPECT_EQ(FTP_GetLastError(nullptr, 0), 4);
    std::string t = ftp_text();
    EXPECT_NE(t.find("InternetConnect() = 12014 ["), std::string::npos) << t;
    EXPECT_EQ(t.find("bad]"), std::string::npos);
    // The call returns the value it replaces, so the second line both proves that 60000 was in
    // force and puts 180000 back for later tests.
    EXPECT_EQ(FTP_SetTimeoutTime(60000), 180000);
    EXPECT_EQ(FTP_SetTimeoutTime(180000), 60000);
}

// A name goes into an FTP command: a line break in it would make the rest a
// command of its own. Every call that sends a name refuses it with its
// argument error before anything reaches the server.
TEST_F(Ftp, LineBreaksInNamesAreRefused) {
    void* c = ZWFTP_Open(address("/pub").c_str(), "user", "secret");
    ASSERT_NE(c, nullptr) << zw_text();
    void* h = FTP_Open("127.0.0.1", "user", "secret", 1, 0);
    ASSERT_NE(h, nullptr) << ftp_text();
    ASSERT_EQ(FTP_cd(h, "pub"), 1);
    const std::string got = (local_ / "got.bin").string();
    // The local file exists, so an upload below cannot fail for want of its source; the refusal
    // has to come from the remote name.
    std::ofstream(got, std::ios::binary) << "local";

    for (const char* brk : {"\r\n", "\n", "\r"}) {
        // Sent unchecked, this would reach the server as "x" and then a separate DELE data.bin.
        // Both sessions stand in /pub, so that file's survival is the proof at the end.
        const std::string evil = std::string("x") + brk + "DELE data.bin";
        const char* e = evil.c_str();
        const std::pair<const char*, std::function<int()>> zw_calls[] = {
            {"Cd", [&] { return ZWFTP_Cd(c, e); }},
            {"Mkdir", [&] { return ZWFTP_Mkdir(c, e); }},
            {"Rmdir", [&] { return ZWFTP_Rmdir(c, e); }},
            {"Rename from", [&] { return ZWFTP_Rename(c, e, "y"); }},
            {"Rename to", [&] { return ZWFTP_Rename(c, "data.bin", e); }},
            {"Remove", [&] { return ZWFTP_Remove(c, e); }},
            {"Get", [&] { return ZWFTP_Get(c, e, got.c_str(), 1, nullptr); }},
            {"Put", [&] { return ZWFTP_Put(c, e, got.c_str(), 1, nullptr); }},
        };
        for (const auto& [what, call] : zw_calls) {
            // With the code cleared before each call, 11 can only come from the call itself. The
            // result -1 also differs from the 0 that a refusal by the server gives.
            ZW_ResetLastError();
            EXPECT_EQ(call(), -1) << what;
            EXPECT_EQ(ZW_GetLastError(nullptr), 11) << what << ": " << zw_text();
        }
        // These calls report failure as 0, except FTP_GetRemoteFileSize with -1, where 0 already
        // means no match; adding 1 lets one check serve them all.
        const std::pair<const char*, std::function<int()>> raw_calls[] = {
            {"cd", [&] { return FTP_cd(h, e); }},
            {"mkdir", [&] { return FTP_mkdir(h, e); }},
            {"rmdir", [&] { return FTP_rmdir(h, e); }},
            {"rename from", [&] { return FTP_rename(h, e, "y"); }},
            {"rename to", [&] { return FTP_rename(h, "data.bin", e); }},
            {"get", [&] { return FTP_get(h, e, got.c_str()); }},
            {"put", [&] { return FTP_put(h, got.c_str(), e); }},
            {"OpenFile", [&] { return FTP_OpenFile(h, e, "r"); }},
            {"GetRemoteFileSize", [&] { return FTP_GetRemoteFileSize(h, e) + 1; }},  // -1 -> 0
        };
        for (const auto& [what, call] : raw_calls) {
            EXPECT_EQ(call(), 0) << what;
            EXPECT_EQ(FTP_GetLastError(nullptr, 0), 1) << what << ": " << ftp_text();
        }
        // Logging in with such a name or password fails the same way.
        EXPECT_EQ(ZWFTP_Open(address("/pub").c_str(), ("user" + std::string(brk) + "DELE pub/data.bin").c_str(),
                             "secret"),
                  nullptr);
        EXPECT_EQ(ZW_GetLastError(nullptr), 11) << zw_text();
        EXPECT_EQ(FTP_Open("127.0.0.1", "user", ("secret" + std::string(brk) + "DELE pub/data.bin").c_str(), 1, 0),
                  nullptr);
        EXPECT_EQ(FTP_GetLastError(nullptr, 0), 1) << ftp_text();
        // The error text must not repeat the password, whose tail is the DELE part.
        EXPECT_EQ(ftp_text().find("DELE"), std::string::npos);
        // So does an address whose path would become such a command.
        EXPECT_EQ(ZWFTP_Open(address("/pub" + std::string(brk) + "DELE pub/data.bin").c_str(), "user", "secret"),
                  nullptr);
        EXPECT_EQ(ZW_GetLastError(nullptr), 1110) << zw_text();
    }
    // Nothing the names carried was run, and the connections still work.
    EXPECT_EQ(read_file(root_ / "pub" / "data.bin"), data_);
    // One entry means data.bin alone: no call has created a folder or file, or renamed one to "y"
    // beside it. The empty braces stand for the end iterator.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ / "pub"), {}), 1);
    EXPECT_EQ(ZWFTP_Get(c, "data.bin", got.c_str(), 1, nullptr), 3000) << zw_text();
    EXPECT_EQ(FTP_GetRemoteFileSize(h, "data.bin"), 3000);
    EXPECT_EQ(FTP_Close(h), nullptr);
    ZWFTP_Bye(c);
}

// "..", like any name, is the server's to resolve: it reaches it unchanged.
TEST_F(Ftp, DotDotReachesTheServer) {
    std::ofstream(root_ / "top.txt", std::ios::binary) << "top\n";
    // Both files are 4 bytes long, so the sizes returned below cannot tell them apart; the
    // contents can.
    std::ofstream(root_ / "pub" / "top.txt", std::ios::binary) << "pub\n";  // what a dropped ".." finds
    const std::string got = (local_ / "got.txt").string();

    void* c = ZWFTP_Open(address("/pub").c_str(), "user", "secret");
    ASSERT_NE(c, nullptr) << zw_text();
    EXPECT_EQ(ZWFTP_Get(c, "../top.txt", got.c_str(), 1, nullptr), 4) << zw_text();
    EXPECT_EQ(read_file(got), "top\n");
    EXPECT_EQ(ZWFTP_Put(c, "../up.txt", got.c_str(), 1, nullptr), 4) << zw_text();
    EXPECT_EQ(read_file(root_ / "up.txt"), "top\n");
    EXPECT_FALSE(std::filesystem::exists(root_ / "pub" / "up.txt"));
    ZWFTP_Bye(c);

    void* h = FTP_Open("127.0.0.1", "user", "secret", 1, 0);
    ASSERT_NE(h, nullptr) << ftp_text();
    ASSERT_EQ(FTP_cd(h, "pub"), 1);
    // Removes the copy fetched by the first client, so the comparison below cannot succeed on that
    // old file.
    std::filesystem::remove(got);
    EXPECT_EQ(FTP_get(h, "../top.txt", got.c_str()), 4) << ftp_text();
    EXPECT_EQ(read_file(got), "top\n");
    EXPECT_EQ(FTP_put(h, got.c_str(), "../up2.txt"), 4) << ftp_text();
    EXPECT_EQ(read_file(root_ / "up2.txt"), "top\n");
    EXPECT_FALSE(std::filesystem::exists(root_ / "pub" / "up2.txt"));
    ASSERT_EQ(FTP_OpenFile(h, "./../top.txt", "rb"), 1) << ftp_text();
    char buf[16];
    EXPECT_EQ(FTP_ReadFile(h, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "top\n");
    // The handle is closed with its remote file still open, without FTP_CloseFile first.
    EXPECT_EQ(FTP_Close(h), nullptr);
}

}  // namespace
