-- The job database "jdfdb". Load it into a MariaDB or MySQL server once,
-- before the connector's first start:
--   mariadb -u root -p < jobstore/schema.sql
-- Loading it again into a database made before adds only what it lacks
-- (CREATE INDEX IF NOT EXISTS and ADD COLUMN IF NOT EXISTS are MariaDB's; on
-- MySQL add such an index or column with ALTER TABLE instead). Then give
-- the connector's account ("DB/User", "DB/Password") its rights:
--   GRANT ALL PRIVILEGES ON jdfdb.* TO 'user'@'host' IDENTIFIED BY '...';
-- Integer columns are INT, texts VARCHAR or TEXT, time stamps DATETIME NULL;
-- a column without a value is NULL. Ids compare exactly (binary collation).

CREATE DATABASE IF NOT EXISTS jdfdb
  CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
USE jdfdb;

-- Queue entries: one row per job.
CREATE TABLE IF NOT EXISTS JDFTICKET (
  QENTRYID              VARCHAR(255) NOT NULL,
  JDF                   LONGTEXT NULL,
  HOLDDEVID             VARCHAR(255) NULL,
  JMFRETURL             TEXT NULL,
  PREVIEWCACHEDFILEPATH TEXT NULL,
  PREVIEWREMOTEURL      TEXT NULL,
  UPLOADURL             TEXT NULL,
  SENDERID              VARCHAR(255) NULL,
  SUBTIME               DATETIME NULL,
  LASTUPDATETIME        DATETIME NULL,
  QSUBSPARAMS           LONGTEXT NULL,
  STATUSMSG             TEXT NULL,
  STATUS                INT NULL,
  STATE                 INT NULL,
  JOBID                 VARCHAR(255) NULL,
  JOBPARTID             VARCHAR(255) NULL,
  PREVSTATE             INT NULL,
  JDFSENDSTATUS         INT NULL,
  PRIMARY KEY (QENTRYID),
  KEY JDFTICKET_HOLDDEVID (HOLDDEVID),
  KEY JDFTICKET_JOB (JOBID, SENDERID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
-- The close check reads the entries of each mark with their STATE from this
-- key alone; a start reads the entries not finished by STATE.
CREATE INDEX IF NOT EXISTS JDFTICKET_JDFSENDSTATUS ON JDFTICKET (JDFSENDSTATUS, STATE);
CREATE INDEX IF NOT EXISTS JDFTICKET_STATE ON JDFTICKET (STATE);
-- What is still due after the printer's status ended an entry: written with
-- the final STATE, lowered with the audits' save, cleared once the end is
-- signalled. A database made before gets the column (NULL: nothing due).
ALTER TABLE JDFTICKET ADD COLUMN IF NOT EXISTS ENDSTEP INT NULL;

-- Content files of queue entries.
CREATE TABLE IF NOT EXISTS CONTENT (
  CONTENTID          INT NOT NULL,
  QENTRYID           VARCHAR(255) NULL,
  RUN_ID             VARCHAR(255) NULL,
  REMOTEURL          TEXT NULL,
  CACFILEPATH        TEXT NULL,
  PREVIEWREMOTEURL   TEXT NULL,
  PREVIEWCACFILEPATH TEXT NULL,
  CACHESTAT          INT NULL,
  DISPLAYNAME        TEXT NULL,
  NPAGES             INT NULL,
  FILETYPE           VARCHAR(255) NULL,
  CACHEDATE          DATETIME NULL,
  LASTMODDATE        DATETIME NULL,
  PRIMARY KEY (CONTENTID),
  KEY CONTENT_QENTRYID (QENTRYID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
-- Each submission looks its cache files up by path.
CREATE INDEX IF NOT EXISTS CONTENT_CACFILEPATH ON CONTENT (CACFILEPATH(255));
-- A start looks for the entries with content not yet cached.
CREATE INDEX IF NOT EXISTS CONTENT_CACHESTAT ON CONTENT (CACHESTAT);

-- JMF status subscriptions.
CREATE TABLE IF NOT EXISTS STATSSUBS (
  ID                INT NOT NULL,
  REFID             VARCHAR(255) NULL,
  URL               TEXT NULL,
  STATSUBS          LONGTEXT NULL,
  LASTSIG           LONGTEXT NULL,
  LASTUPDATE        DATETIME NULL,
  DEVDETLEVEL       VARCHAR(255) NULL,
  JOBDETAIL         VARCHAR(255) NULL,
  QUEUEINFO         INT NULL,
  EMPLOYEINFO       INT NULL,
  DEVICEID          VARCHAR(255) NULL,
  QENTRYID          VARCHAR(255) NULL,
  JOBID             VARCHAR(255) NULL,
  JOBPARTID         VARCHAR(255) NULL,
  REPEATSTEP        INT NULL,
  REPEATTIME        INT NULL,
  RESPONSE          LONGTEXT NULL,
  SENDERID          VARCHAR(255) NULL,
  LASTSIGSENDSTATUS INT NULL,
  PRIMARY KEY (ID),
  KEY STATSSUBS_DEVICE (DEVICEID, QENTRYID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
-- A job's signal reads its own and the connector-wide subscriptions (QENTRYID
-- "-1") of its sender in one range of this key.
CREATE INDEX IF NOT EXISTS STATSSUBS_QENTRY ON STATSSUBS (QENTRYID, SENDERID);

-- Print servers.
CREATE TABLE IF NOT EXISTS SERVER (
  SERVERID     INT NOT NULL,
  COMPNAME     VARCHAR(255) NULL,
  STYPE        INT NULL,
  STATE        INT NULL,
  STATMSG      TEXT NULL,
  LOGINSERNAME VARCHAR(255) NULL,
  LOGINPWD     TEXT NULL,
  SERIALNO     VARCHAR(255) NULL,
  VERSION      VARCHAR(255) NULL,
  PRIMARY KEY (SERVERID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- Printer devices.
CREATE TABLE IF NOT EXISTS DEVICE (
  DEVICEID       VARCHAR(255) NOT NULL,
  SERVERID       INT NULL,
  SUBURL         TEXT NULL,
  DEVCAPS        LONGTEXT NULL,
  DEVINDEX       INT NULL,
  INTERNAME      VARCHAR(255) NULL,
  DISPLAYNAME    VARCHAR(255) NULL,
  STATUS         INT NULL,
  STATUSMSG      TEXT NULL,
  DEVCONDITION   TEXT NULL,
  `CONDITION`    INT NULL,
  DEVICEOPMODE   INT NULL,
  LASTUPDATETIME DATETIME NULL,
  PRIMARY KEY (DEVICEID),
  KEY DEVICE_SERVERID (SERVERID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- Id counters: one column per table with generated ids, one row.
CREATE TABLE IF NOT EXISTS MAXID (
  JDFTICKET INT NOT NULL DEFAULT 0,
  CONTENT   INT NOT NULL DEFAULT 0,
  STATSSUBS INT NOT NULL DEFAULT 0,
  SERVER    INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

INSERT INTO MAXID (JDFTICKET, CONTENT, STATSSUBS, SERVER)
  SELECT 0, 0, 0, 0 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM MAXID);
