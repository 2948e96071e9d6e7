/*
 * Copies the parts of a split FTP URL into the fields used for a transfer; an absent user, port or
 * directory keeps the earlier value.
 */
#include "FtpUrlFields.h"

void CFtpUrlFields::TakeParts(const TransferUrl::SFtpLocation& location, bool absolute)
{
    // User and password change together, so a new user never keeps the old password.
    if (!location.m_strUser.empty())
    {
        m_strUser = location.m_strUser;
        m_strPassword = location.m_strPassword;
    }
    m_strHost = location.m_strHost;
    if (!location.m_strPort.empty())
        m_strPort = location.m_strPort;
    if (!location.m_strDirectory.empty())
        m_strDirectory = absolute ? L"/" + location.m_strDirectory : location.m_strDirectory;
    m_strFileName = location.m_strFileName;
}
