/*
 * Builds outgoing frames: the body, compressed by CompressBuffer or by a link's TDeflater when
 * asked, followed by the terminator. BuildFrame starts from an empty string, while AppendFrame
 * extends a batch already held in out.
 */
#include "net/Frame.h"

#include "core/ToolsUtils.h"
#include "net/Inflater.h"

bool BuildFrame(const char* body, std::size_t len, bool compress, std::string& out)
{
    out.clear();
    return AppendFrame(body, len, compress, out);
}

bool AppendFrame(const char* body, std::size_t len, bool compress, std::string& out)
{
    if (compress) {
        // CompressBuffer replaces its output, so compress into a scratch buffer
        // only when out already holds earlier frames.
        if (out.empty()) {
            if (!CompressBuffer(body, len, out, 2)) {
                out.clear();
                return false;
            }
        } else {
            // One scratch string per thread lives across calls, so each compressed frame of a
            // batch goes through the same buffer before being appended.
            thread_local std::string scratch;
            if (!CompressBuffer(body, len, scratch, 2))
                return false;
            out.append(scratch);
        }
    } else {
        out.append(body, len);
    }
    out.append(kFrameTerminator);
    return true;
}

bool BuildFrame(const char* body, std::size_t len, TDeflater* deflater, std::string& out)
{
    out.clear();
    if (deflater == nullptr)
        return AppendFrame(body, len, false, out);
    if (!deflater->Deflate(body, len, out)) {
        out.clear();
        return false;
    }
    out.append(kFrameTerminator);
    return true;
}

bool IsKeepAliveBody(const char* body, std::size_t len)
{
    // Only a lone carriage return counts; a longer body that starts with one is an ordinary frame.
    return len == 1 && body[0] == '\r';
}
