#include "HttpListener.h"
#include "LogCapture.h"
#include "Loopback.h"
#include "NetTestHelpers.h"
#include "ScriptedSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

// Records what the server end hands out; refuses paths and pieces on
// request.
class CRecordingCallback : public IHttpOutputCallback
{
public:
    bool ProcessMimeContent(const std::string& piece, bool more) override
    {
        m_mime += piece;
        m_more.push_back(more);
        return m_bTakeContent;
    }
    bool ProcessTextContent(const std::string& piece, bool more) override
    {
        m_text += piece;
        m_more.push_back(more);
        return m_bTakeContent;
    }
    ERequestCheck IsRequestValid(const SHttpReqParameters& parameters) override
    {
        m_parameters = parameters;
        ++m_nChecks;
        if (parameters.m_strPath == "/unknown")
            return REQUEST_DEVICE_NOT_FOUND;
        return parameters.m_strPath == "/unreadable" ? REQUEST_NOT_CHECKED : REQUEST_VALID;
    }
    bool MayKeepSlowRequest() override
    {
        ++m_nSlowAsked;
        return m_bKeepSlow;
    }

    bool m_bTakeContent = true;
    bool m_bKeepSlow = true;
    int m_nSlowAsked = 0;
    SHttpReqParameters m_parameters;
    int m_nChecks = 0;
    std::string m_text;
    std::string m_mime;
    std::vector<bool> m_more;
};

// Lends one room of a fixed size for a package's bytes and records what
// each fill brought.
class CRoomLendingCallback : public CRecordingCallback
{
public:
    explicit CRoomLendingCallback(size_t size) : m_room(size) {}

    bool LendMimeRoom(char*& room, size_t& size) override
    {
        EXPECT_FALSE(m_bLent) << "a room lent again before it came back";
        m_bLent = true;
        room = m_room.data();
        size = m_room.size();
        return true;
    }
    bool ProcessMimeRoom(size_t count, bool more) override
    {
        EXPECT_TRUE(m_bLent);
        m_bLent = false;
        m_mime.append(m_room.data(), count);
        m_fills.push_back(count);
        m_more.push_back(more);
        return m_bTakeContent;
    }

    std::vector<char> m_room;
    bool m_bLent = false;
    std::vector<size_t> m_fills;
};

struct SServed
{
    int m_nCode;
    std::string m_status;
    bool m_bKeepAlive;
    std::string m_answer;
};

// Reads one request from input, received in pieces of the schedule, and
// answers it with "done".
SServed Serve(const std::string& input, CRecordingCallback& callback, std::vector<unsigned int> schedule = {7})
{
    auto* socket = new CScriptedSocket(input, std::move(schedule));
    CHttpListener listener(socket);
    SServed served;
    served.m_nCode = CodeOf(listener.ReadRequest(&callback));
    served.m_status = listener.GetStatusString();
    served.m_bKeepAlive = listener.KeepAlive();
    EXPECT_EQ(CodeOf(listener.SendResponse("done")), NET_NO_ERROR);
    served.m_answer = socket->Output();
    return served;
}

// What the socket receives until marker has come (all of it when the
// connection ends or fails first).
std::string ReadUntil(ISocket* socket, const std::string& marker)
{
    std::string received;
    char buffer[512];
    while (received.find(marker) == std::string::npos)
    {
        unsigned int count = 0;
        if (NetworkErrorPtr(socket->Read(buffer, sizeof(buffer), count)) || count == 0)
            break;
        received.append(buffer, count);
    }
    return received;
}

// The server end of pair, its socket's time-out 5 s, under limits; null
// when the pair did not connect.
std::unique_ptr<CHttpListener> ServerEnd(SConnectedPair& pair, const SHttpLimits& limits)
{
    if (!pair.Ready() || CodeOf(pair.m_pServer->SetTimeOut(5)) != NET_NO_ERROR)
        return nullptr;
    auto listener = std::make_unique<CHttpListener>(pair.m_pServer.release());
    listener->SetLimits(limits);
    return listener;
}

} // namespace

TEST(HttpListener, RequestLinesAndHeadersDecideTheStatus)
{
    const char* jmf = "application/vnd.cip4-jmf+xml";
    const char* text = "text/plain";
    const struct
    {
        const char* m_pName;
        std::string m_input;
        int m_nCode;
        const char* m_pStatus;
        int m_nChecks;
        const char* m_pType;
    } cases[] = {
        {"post", "POST /dorurezizezo/dev1 HTTP/1.1\r\ncontent-length:3\r\n\r\nabc", NET_NO_ERROR, "200 OK", 1, jmf},
        {"lower-case get", "get /x HTTP/1.1\r\n\r\n", NET_NO_ERROR, "200 OK", 1, "text/html"},
        {"other method", "DELETE /x HTTP/1.1\r\n\r\n", NET_PARSING_ERROR, "405 Method not allowed", 0, text},
        {"no space", "POST\r\n\r\n", NET_PARSING_ERROR, "400 Bad Request", 0, text},
        {"no protocol", "POST /x\r\n\r\n", NET_PARSING_ERROR, "400 Bad Request", 0, text},
        {"protocol only", "GET  HTTP/1.1\r\n\r\n", NET_PARSING_ERROR, "400 Bad Request", 0, text},
        {"header without colon", "POST /x HTTP/1.1\r\nnocolon\r\n\r\n", NET_PARSING_ERROR, "400 Bad Request", 0,
         text},
        {"no request line", "\r\n", NET_INVALID_HEADER, "400 Bad Request", 0, text},
        {"unknown device", "POST /unknown HTTP/1.1\r\ncontent-length:3\r\n\r\nabc", NET_DEVICE_NOT_FOUND,
         "404 Device not found", 1, text},
        {"unknown device by GET", "GET /unknown HTTP/1.1\r\n\r\n", NET_DEVICE_NOT_FOUND, "404 Device not found", 1,
         text},
        {"device list unreadable", "POST /unreadable HTTP/1.1\r\ncontent-length:3\r\n\r\nabc",
         NET_UNSPECIFIED_ERROR, "500 Internal Error", 1, text},
        {"closed before a request", "", NET_PEER_SOCKET_CLOSED, "200 OK", 0, jmf},
        {"negative content length", "POST /x HTTP/1.1\r\ncontent-length: -5\r\n\r\n", NET_PARSING_ERROR,
         "400 Bad Request", 0, text},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        CRecordingCallback callback;
        const SServed served = Serve(entry.m_input, callback);
        EXPECT_EQ(served.m_nCode, entry.m_nCode);
        EXPECT_EQ(served.m_status, entry.m_pStatus);
        EXPECT_EQ(callback.m_nChecks, entry.m_nChecks);
        EXPECT_FALSE(served.m_bKeepAlive);
        EXPECT_EQ(served.m_answer.rfind(std::string("HTTP/1.1 ") + entry.m_pStatus + "\r\n", 0), 0u)
            << served.m_answer;
        EXPECT_NE(served.m_answer.find(std::string("content-type:") + entry.m_pType + "\r\n"), std::string::npos)
            << served.m_answer;
    }
}

TEST(HttpListener, AFailedReadIsLoggedOnceAndAConnectionEndedBetweenRequestsQuietly)
{
    {
        CLogCapture errors(2);
        CRecordingCallback callback;
        Serve("POST /unknown HTTP/1.1\r\n\r\n", callback);
        Serve("POST /x HTTP/1.1\r\ncontent-length:10\r\n\r\nabc", callback);
        EXPECT_EQ(errors.Messages(), (std::vector<std::wstring>{L"Device not found", L"Peer socket closed"}));
    }
    CLogCapture progress(3);
    CRecordingCallback callback;
    Serve("", callback);
    EXPECT_EQ(progress.Messages(), std::vector<std::wstring>{L"Peer socket closed"});
}

TEST(HttpListener, PathMethodAndContentTypeReachTheCallback)
{
    CRecordingCallback callback;
    const SServed served = Serve(
        "POST /dorurezizezo/dev1 HTTP/1.1\r\nContent-Type: Multipart/Related; boundary=\"AbC\"\r\n"
        "Content-Length: 4\r\n\r\nmime",
        callback);
    EXPECT_EQ(served.m_nCode, NET_NO_ERROR);
    EXPECT_EQ(callback.m_parameters.m_strPath, "/dorurezizezo/dev1");
    EXPECT_EQ(callback.m_parameters.m_nMethod, 1);
    EXPECT_EQ(callback.m_parameters.m_strContentType, "Multipart/Related; boundary=\"AbC\"");
    EXPECT_EQ(callback.m_mime, "mime");
    EXPECT_EQ(callback.m_text, "");

    CRecordingCallback getCallback;
    const SServed page = Serve("GET /jc/dev1 HTTP/1.1\r\ncontent-length: 4\r\n\r\n", getCallback);
    EXPECT_EQ(getCallback.m_parameters.m_nMethod, 0);
    EXPECT_TRUE(getCallback.m_more.empty());
    EXPECT_NE(page.m_answer.find("content-type:text/html\r\n"), std::string::npos) << page.m_answer;
}

TEST(HttpListener, LongBodiesArriveInPiecesAndARefusedPieceFailsTheRequest)
{
    CRecordingCallback callback;
    const std::string body = MakeBody(10000);
    SServed served = Serve("POST /x HTTP/1.1\r\ncontent-length:10000\r\n\r\n" + body, callback, {});
    EXPECT_EQ(served.m_nCode, NET_NO_ERROR);
    EXPECT_EQ(callback.m_text, body);
    EXPECT_EQ(callback.m_more, (std::vector<bool>{true, true, false}));
    EXPECT_NE(served.m_answer.find("content-type:application/vnd.cip4-jmf+xml\r\n"), std::string::npos);

    CRecordingCallback refusing;
    refusing.m_bTakeContent = false;
    served = Serve("POST /x HTTP/1.1\r\ncontent-length:10000\r\n\r\n" + body, refusing);
    EXPECT_EQ(served.m_nCode, NET_NO_ERROR);
    EXPECT_EQ(refusing.m_text, body);
    EXPECT_EQ(served.m_status, "500 Internal Error");
    EXPECT_NE(served.m_answer.find("content-type:text/plain\r\n"), std::string::npos);
}

TEST(HttpListener, APackageAfterItsFirstPieceIsReceivedIntoTheRoomsItsCallbackLends)
{
    const std::string head = "POST /x HTTP/1.1\r\ncontent-type: multipart/related; boundary=b\r\n";
    const std::string body = MakeBody(5000);
    const std::string chunked = "1388\r\n" + body + "\r\n0\r\n\r\n";
    const struct
    {
        const char* m_pName;
        std::string m_input;
        bool m_bTaken;
        int m_nCode;
        const char* m_pStatus;
        // The package bytes the callback has at the end.
        std::string m_received;
        bool m_bRooms;
    } cases[] = {
        {"content length", head + "content-length: 5000\r\n\r\n" + body, true, NET_NO_ERROR, "200 OK", body, true},
        {"refused room: the body is still read to its end", head + "content-length: 5000\r\n\r\n" + body, false,
         NET_NO_ERROR, "500 Internal Error", body, true},
        // Bytes of the last room, cut short, never reach the callback.
        {"cut short", head + "content-length: 5000\r\n\r\n" + body.substr(0, 3500), true, NET_PEER_SOCKET_CLOSED,
         "200 OK", body.substr(0, 3007), true},
        {"chunked: pieces only", head + "transfer-encoding: chunked\r\n\r\n" + chunked, true, NET_NO_ERROR,
         "200 OK", body, false},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        CRoomLendingCallback callback(1000);
        callback.m_bTakeContent = entry.m_bTaken;
        // The last line of the header block and the first 7 body bytes come
        // in one receive.
        const std::string input = entry.m_input;
        const size_t headLength = input.find("\r\n\r\n") + 4;
        const SServed served = Serve(input, callback, {static_cast<unsigned int>(headLength + 7), 333});
        EXPECT_EQ(served.m_nCode, entry.m_nCode);
        EXPECT_EQ(served.m_status, entry.m_pStatus);
        EXPECT_EQ(callback.m_mime, entry.m_received);
        EXPECT_FALSE(callback.m_bLent && entry.m_nCode == NET_NO_ERROR);
        if (!entry.m_bRooms)
        {
            EXPECT_TRUE(callback.m_fills.empty());
            continue;
        }
        // A first piece, then whole rooms but the last.
        ASSERT_FALSE(callback.m_fills.empty());
        EXPECT_EQ(callback.m_more.size(), callback.m_fills.size() + 1);
        for (size_t index = 0; index + 1 < callback.m_fills.size(); ++index)
            EXPECT_EQ(callback.m_fills[index], 1000u) << index;
        EXPECT_EQ(callback.m_more.back(), entry.m_nCode != NET_NO_ERROR);
    }
}

TEST(HttpListener, UnknownDeviceDropsOnePieceAndClosesTheConnection)
{
    CRecordingCallback callback;
    const SServed served =
        Serve("POST /unknown HTTP/1.1\r\nconnection: keep-alive\r\ncontent-length:5000\r\n\r\n" + MakeBody(5000),
              callback);
    EXPECT_EQ(served.m_nCode, NET_DEVICE_NOT_FOUND);
    EXPECT_FALSE(served.m_bKeepAlive);
    EXPECT_TRUE(callback.m_more.empty());
    EXPECT_NE(served.m_answer.find("connection:close\r\n"), std::string::npos);
}

TEST(HttpListener, APeerExpectingContinueGetsItOnlyWhenABodyIsToBeRead)
{
    const std::string expect = "Expect: 100-Continue\r\n";
    const struct
    {
        const char* m_pName;
        std::string m_input;
        bool m_bContinue;
        const char* m_pStatus;
        const char* m_pBodyRead;
    } cases[] = {
        {"a sized body", "POST /x HTTP/1.1\r\n" + expect + "content-length:3\r\n\r\nabc", true, "200 OK", "abc"},
        {"a chunked body",
         "POST /x HTTP/1.1\r\n" + expect + "transfer-encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true,
         "200 OK", "abc"},
        {"no body", "POST /x HTTP/1.1\r\n" + expect + "content-length:0\r\n\r\n", false, "200 OK", ""},
        {"a GET", "GET /x HTTP/1.1\r\n" + expect + "\r\n", false, "200 OK", ""},
        {"an HTTP/1.0 peer", "POST /x HTTP/1.0\r\n" + expect + "content-length:3\r\n\r\nabc", false, "200 OK",
         "abc"},
        {"another expectation", "POST /x HTTP/1.1\r\nExpect: 200-ok\r\ncontent-length:3\r\n\r\nabc", false,
         "200 OK", "abc"},
        {"an unknown device", "POST /unknown HTTP/1.1\r\n" + expect + "content-length:3\r\n\r\n", false,
         "404 Device not found", ""},
        {"a body refused by its size", "POST /x HTTP/1.1\r\n" + expect + "content-length:2000000000\r\n\r\n",
         false, "400 Bad Request", ""},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        CRecordingCallback callback;
        const SServed served = Serve(entry.m_input, callback);
        const std::string final = std::string("HTTP/1.1 ") + entry.m_pStatus + "\r\n";
        EXPECT_EQ(served.m_answer.rfind(entry.m_bContinue ? "HTTP/1.1 100 Continue\r\n\r\n" + final : final, 0), 0u)
            << served.m_answer;
        EXPECT_EQ(callback.m_text, entry.m_pBodyRead);
    }
}

TEST(HttpListener, ContinueGoesBeforeTheBodyAndARefusalWaitsForNone)
{
    // The peer sends its header block alone and reads what comes back:
    // "100 Continue" before it sends the body, or the final answer at once.
    const struct
    {
        const char* m_pName;
        const char* m_pPath;
        const char* m_pFirstAnswer;
        bool m_bSendsBody;
        const char* m_pFinalAnswer;
    } cases[] = {
        {"a device", "/x", "HTTP/1.1 100 Continue\r\n\r\n", true, "HTTP/1.1 200 OK\r\n"},
        {"an unknown device", "/unknown", "HTTP/1.1 404 Device not found\r\n", false, nullptr},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        SConnectedPair pair;
        ASSERT_TRUE(pair.Ready());
        // Either end gives up in bounded time should the other never send.
        ASSERT_EQ(CodeOf(pair.m_pServer->SetTimeOut(60)), NET_NO_ERROR);
        ASSERT_EQ(CodeOf(pair.m_pClient->SetTimeOut(20)), NET_NO_ERROR);
        CRecordingCallback callback;
        std::thread server([&, socket = pair.m_pServer.release()] {
            CHttpListener listener(socket);
            NetworkErrorPtr(listener.ReadRequest(&callback));
            NetworkErrorPtr(listener.SendResponse("done"));
        });
        const std::string head = std::string("POST ") + entry.m_pPath +
                                 " HTTP/1.1\r\nexpect: 100-continue\r\ncontent-length: 4\r\n\r\n";
        EXPECT_EQ(CodeOf(pair.m_pClient->Write(head.data(), static_cast<unsigned int>(head.size()))), NET_NO_ERROR);
        const std::string first = ReadUntil(pair.m_pClient.get(), "\r\n\r\n");
        EXPECT_EQ(first.rfind(entry.m_pFirstAnswer, 0), 0u) << first;
        if (entry.m_bSendsBody)
        {
            EXPECT_EQ(CodeOf(pair.m_pClient->Write("body", 4)), NET_NO_ERROR);
            const std::string final = ReadUntil(pair.m_pClient.get(), "done");
            EXPECT_EQ(final.rfind(entry.m_pFinalAnswer, 0), 0u) << final;
        }
        server.join();
        EXPECT_EQ(callback.m_text, entry.m_bSendsBody ? "body" : "");
    }
}

TEST(HttpListener, KeptAliveConnectionReadsEachRequestAfresh)
{
    auto* socket = new CScriptedSocket("POST /a HTTP/1.1\r\nconnection: Keep-Alive\r\ntransfer-encoding: chunked\r\n\r\n"
                                       "3\r\nabc\r\n0\r\n\r\n"
                                       "POST /b HTTP/1.1\r\nconnection: keep-alive\r\ncontent-length: 2\r\n\r\nde"
                                       "POST /c\r\n\r\n",
                                       {5});
    CHttpListener listener(socket);
    CRecordingCallback callback;

    EXPECT_EQ(CodeOf(listener.ReadRequest(&callback)), NET_NO_ERROR);
    EXPECT_TRUE(listener.KeepAlive());
    EXPECT_EQ(CodeOf(listener.SendResponse("first")), NET_NO_ERROR);
    EXPECT_EQ(socket->Output(), "HTTP/1.1 200 OK\r\ncontent-type:application/vnd.cip4-jmf+xml\r\n"
                                "transfer-encoding:chunked\r\n\r\n5\r\nfirst\r\n0\r\n\r\n");

    EXPECT_EQ(CodeOf(listener.ReadRequest(&callback)), NET_NO_ERROR);
    EXPECT_EQ(callback.m_parameters.m_strPath, "/b");
    EXPECT_EQ(callback.m_text, "abcde");
    EXPECT_TRUE(listener.KeepAlive());

    // A third request line without a protocol must not be taken for "/b".
    callback.m_nChecks = 0;
    EXPECT_EQ(CodeOf(listener.ReadRequest(&callback)), NET_PARSING_ERROR);
    EXPECT_EQ(callback.m_nChecks, 0);
    EXPECT_EQ(listener.GetStatusString(), "400 Bad Request");
    EXPECT_FALSE(listener.KeepAlive());
}

TEST(HttpListener, GenericPageIsTheBuiltInHtml)
{
    auto* socket = new CScriptedSocket("GET / HTTP/1.1\r\n\r\n");
    CHttpListener listener(socket);
    CRecordingCallback callback;
    ASSERT_EQ(CodeOf(listener.ReadRequest(&callback)), NET_NO_ERROR);
    ASSERT_EQ(CodeOf(listener.SendGenericResponse()), NET_NO_ERROR);
    const std::string page = "<html>\n<body bgcolor=\"\"white\"\">\n<h1 align=\"\"center\"\">JDF Core</h1>\n\n"
                             "<p>UNDER CONSTRUCTION</p>\n</body>\n</html>";
    EXPECT_EQ(socket->Output(), "HTTP/1.1 200 OK\r\ncontent-type:text/html\r\ncontent-length:" +
                                    std::to_string(page.size()) + "\r\nconnection:close\r\n\r\n" + page);
}

TEST(RequestPace, HeadersHaveADeadlineAndTheWholeRequestAMinimumRate)
{
    // What the peer sends: pieces with a pause after each.
    using Script = std::vector<std::pair<std::string, int>>;
    Script trickled;
    for (char byte : std::string("POST /x HTTP/1.1\r\n\r\n"))
        trickled.emplace_back(std::string(1, byte), 200);
    const Script slowBody = {{"POST /x HTTP/1.1\r\ncontent-length: 12\r\n\r\ntwelve", 3000}, {" bytes", 0}};
    const char* headersLate = "Request line and headers not received within 1 s";
    const struct
    {
        const char* m_pName;
        Script m_script;
        unsigned int m_nMinRate;
        bool m_bSlowKept;
        const char* m_pError;
        int m_nSlowAsked;
    } cases[] = {
        {"request line a byte at a time", trickled, 1000, true, headersLate, 1},
        {"a body pause the bytes before it pay for", slowBody, 10, true, nullptr, 0},
        {"a body pause behind the rate", slowBody, 1000, true,
         "Request not received at 1000 bytes per second after its first 1 s", 1},
        {"a slow body its server does not keep", slowBody, 1000, false,
         "The peer fell behind the pace and was refused", 1},
        {"a prompt request its server would not keep if slow", {{"POST /x HTTP/1.1\r\n\r\n", 0}}, 1000, false,
         nullptr, 0},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        SConnectedPair pair;
        SHttpLimits limits;
        limits.m_nHeaderTimeoutSeconds = 1;
        limits.m_nMinRequestRate = entry.m_nMinRate;
        limits.m_nSlowRequestGraceMs = 300;
        const std::unique_ptr<CHttpListener> listener = ServerEnd(pair, limits);
        ASSERT_TRUE(listener);
        // The peer stops its script once the listener has given up on it.
        std::mutex mutex;
        std::condition_variable readOver;
        bool over = false;
        std::thread peer([&] {
            std::unique_lock<std::mutex> lock(mutex);
            for (const auto& [bytes, pause] : entry.m_script)
            {
                NetworkErrorPtr(pair.m_pClient->Write(bytes.data(), static_cast<unsigned int>(bytes.size())));
                if (readOver.wait_for(lock, std::chrono::milliseconds(pause), [&] { return over; }))
                    return;
            }
        });
        CRecordingCallback callback;
        callback.m_bKeepSlow = entry.m_bSlowKept;
        CLogCapture errors(2);
        const auto start = std::chrono::steady_clock::now();
        NetworkErrorPtr error(listener->ReadRequest(&callback));
        const auto took = std::chrono::steady_clock::now() - start;
        {
            std::lock_guard<std::mutex> lock(mutex);
            over = true;
        }
        readOver.notify_one();
        peer.join();
        EXPECT_EQ(callback.m_nSlowAsked, entry.m_nSlowAsked);
        if (!entry.m_pError)
        {
            EXPECT_EQ(CodeOf(error.release()), NET_NO_ERROR);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetErrorCode(), NET_PEER_SOCKET_CLOSED);
        EXPECT_EQ(error->GetExtendedError(), entry.m_pError);
        // Cut at 1 s, well before the peer's script would have ended.
        EXPECT_LT(took, std::chrono::milliseconds(2500));
        // A slow peer turned away is routine, not an error.
        EXPECT_EQ(errors.Messages().empty(), !entry.m_bSlowKept);
    }
}

TEST(RequestPace, AConnectionsFirstRequestCountsFromItsAccept)
{
    const std::chrono::milliseconds grace(1000);
    const struct
    {
        const char* m_pName;
        std::string m_sentMeanwhile;
        const char* m_pError;
    } cases[] = {
        {"silent while it waited for its thread", "", "The peer fell behind the pace and was refused"},
        {"its request sent while it waited", "POST /x HTTP/1.1\r\ncontent-length: 2\r\n\r\nok", nullptr},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        SConnectedPair pair;
        SHttpLimits limits;
        limits.m_nSlowRequestGraceMs = static_cast<unsigned int>(grace.count());
        const std::unique_ptr<CHttpListener> listener = ServerEnd(pair, limits);
        ASSERT_TRUE(listener);
        NetworkErrorPtr(pair.m_pClient->Write(entry.m_sentMeanwhile.data(),
                                              static_cast<unsigned int>(entry.m_sentMeanwhile.size())));
        // The connection waits in the pool's queue past the grace.
        std::this_thread::sleep_for(grace + std::chrono::milliseconds(100));

        CRecordingCallback callback;
        callback.m_bKeepSlow = false;
        const auto start = std::chrono::steady_clock::now();
        NetworkErrorPtr error(listener->ReadRequest(&callback));
        const auto took = std::chrono::steady_clock::now() - start;
        if (!entry.m_pError)
        {
            EXPECT_EQ(CodeOf(error.release()), NET_NO_ERROR);
            EXPECT_EQ(callback.m_text, "ok");
            EXPECT_EQ(callback.m_nSlowAsked, 0);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetExtendedError(), entry.m_pError);
        EXPECT_EQ(callback.m_nSlowAsked, 1);
        // Turned away at once, not after a grace of its own.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), grace.count());
    }
}

TEST(RequestPace, AnAnswerGoesAtThePaceOfARequest)
{
    // More than the kernel holds for a peer that reads nothing.
    const std::string body(16 * 1024 * 1024, 'a');
    const struct
    {
        const char* m_pName;
        bool m_bPeerReads;
        bool m_bSlowKept;
        const char* m_pError;
    } cases[] = {
        {"a peer that takes it", true, false, nullptr},
        {"a peer that reads nothing, refused once slow", false, false,
         "The peer fell behind the pace and was refused"},
        {"a peer that reads nothing, kept while slow", false, true,
         "Answer not sent at 1000000 bytes per second after its first 1 s"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.m_pName);
        SConnectedPair pair;
        SHttpLimits limits;
        limits.m_nHeaderTimeoutSeconds = 1;
        limits.m_nMinRequestRate = 1000000;
        limits.m_nSlowRequestGraceMs = 300;
        std::unique_ptr<CHttpListener> listener = ServerEnd(pair, limits);
        ASSERT_TRUE(listener);
        const std::string request = "GET /x HTTP/1.1\r\n\r\n";
        NetworkErrorPtr(pair.m_pClient->Write(request.data(), static_cast<unsigned int>(request.size())));
        CRecordingCallback callback;
        callback.m_bKeepSlow = entry.m_bSlowKept;
        ASSERT_EQ(CodeOf(listener->ReadRequest(&callback)), NET_NO_ERROR);

        size_t received = 0;
        std::thread peer;
        if (entry.m_bPeerReads)
            peer = std::thread([&] {
                std::vector<char> buffer(1 << 16);
                unsigned int count = 0;
                while (!NetworkErrorPtr(pair.m_pClient->Read(buffer.data(), 1 << 16, count)) && count > 0)
                    received += count;
            });
        const auto start = std::chrono::steady_clock::now();
        NetworkErrorPtr error(listener->SendResponse(body));
        const auto took = std::chrono::steady_clock::now() - start;
        if (entry.m_bPeerReads)
        {
            listener.reset();
            peer.join();
            EXPECT_EQ(CodeOf(error.release()), NET_NO_ERROR);
            EXPECT_GT(received, body.size());
            EXPECT_EQ(callback.m_nSlowAsked, 0);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->GetExtendedError(), entry.m_pError);
        EXPECT_EQ(callback.m_nSlowAsked, 1);
        // Well before the socket's time-out of 5 s.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 4000);
    }
}

TEST(SocketTimeOut, SilentPeerEndsAReceiveLikeAClosedOne)
{
    SConnectedPair pair;
    ASSERT_TRUE(pair.Ready());
    ASSERT_EQ(CodeOf(pair.m_pServer->SetTimeOut(1)), NET_NO_ERROR);
    char buffer[16];
    unsigned int count = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CodeOf(pair.m_pServer->Read(buffer, sizeof(buffer), count)), NET_PEER_SOCKET_CLOSED);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(SocketTimeOut, ListeningSocketKeepsAcceptingPastItsTimeOut)
{
    SListener listener;
    ASSERT_TRUE(listener.Ready());
    ASSERT_EQ(CodeOf(listener.m_pSocket->SetTimeOut(1)), NET_NO_ERROR);
    std::thread late([&listener] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        listener.Connect();
    });
    EXPECT_NE(listener.Accept(), nullptr);
    late.join();
}

TEST(SocketTimeOut, StopReceivingWakesAWaitingReadAndKeepsSending)
{
    SConnectedPair pair;
    ASSERT_TRUE(pair.Ready());
    int code = 0;
    std::thread reader([&] {
        char buffer[16];
        unsigned int count = 0;
        code = CodeOf(pair.m_pServer->ReadLine(buffer, sizeof(buffer), count));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    CNetStackInterface::GetInstance()->StopReceiving(pair.m_pServer.get());
    reader.join();
    EXPECT_EQ(code, NET_PEER_SOCKET_CLOSED);

    EXPECT_EQ(CodeOf(pair.m_pServer->Write("late", 4)), NET_NO_ERROR);
    char buffer[8] = {};
    unsigned int count = 0;
    EXPECT_EQ(CodeOf(pair.m_pClient->Read(buffer, sizeof(buffer), count)), NET_NO_ERROR);
    EXPECT_EQ(std::string(buffer, count), "late");
}
