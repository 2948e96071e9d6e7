#pragma once

// The SOAP download client as the content downloaders call it: plain
// functions with unmangled names, 0 when the file was fetched.

extern "C"
{
    // Fetches remotePath from the server named by url ("soap://host[:port]/...")
    // into the file localPath.
    int DownloadFile(const char* url, const wchar_t* localPath, const wchar_t* remotePath);

    // As DownloadFile, reporting progress 0 to 100 to progress(context, percent).
    // A localPath that ends in a separator or names a folder receives the file
    // under the base name of remotePath.
    int DownloadFile2(const char* url, const wchar_t* localPath, const wchar_t* remotePath, void* context,
                      void (*progress)(void*, int));
}
