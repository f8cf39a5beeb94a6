-- Print templates and integrated reports: the tables that define them. The menu's own
-- columns (T_CTLTEMP.F_TEMPID/F_SYSID/F_TEMPTYPE, BB_FR3BB0.BBID00/MBLX00/ZT0000, ...) come
-- from 10_system.sql; the columns the templates and reports are built from are added here.
-- Flags are texts ('1' on); positions and sizes in tenths of a millimetre; paper in
-- millimetres; colours as integers with red in the low byte.

ALTER TABLE T_CTLTEMP
  ADD COLUMN F_NameCn varchar(100),
  ADD COLUMN F_Sql varchar(4000),
  ADD COLUMN F_Width numeric DEFAULT 210,
  ADD COLUMN F_Height numeric DEFAULT 297,
  ADD COLUMN F_Orientation numeric DEFAULT 0,   -- 0 portrait, 1 landscape
  ADD COLUMN F_DataSrc numeric DEFAULT 0,       -- 0 parameters and statements in use
  ADD COLUMN F_Model numeric DEFAULT 0,         -- 0 one form a page, 1 a matrix of forms
  ADD COLUMN F_ModelColCount numeric DEFAULT 1,
  ADD COLUMN F_ModelRowCount numeric DEFAULT 1,
  ADD COLUMN F_ModelDirect numeric DEFAULT 0,
  ADD COLUMN F_MENUSHOW varchar(1) DEFAULT '0', -- '1' the preview offers the export
  ADD COLUMN F_Pack varchar(1), ADD COLUMN F_Zoom numeric, ADD COLUMN F_Color numeric,
  ADD COLUMN F_BorderColor numeric;

CREATE TABLE t_CtlTemp1 (f_sysid varchar(10), f_tempid varchar(20), F_Sequence numeric,
                         F_Memo varchar(200));

CREATE TABLE t_CtlLabel (
  f_sysid varchar(10) NOT NULL, f_tempid varchar(20) NOT NULL, F_Sequence numeric NOT NULL,
  F_NameEG varchar(40), F_Caption varchar(400), F_Field varchar(400), F_Print varchar(1) DEFAULT '1',
  F_FontName varchar(40) DEFAULT '宋体', F_FontSize numeric DEFAULT 9, F_FontStyle varchar(2) DEFAULT '00',
  F_FontColor numeric DEFAULT 0, F_HAlign varchar(4) DEFAULT '0', F_VAlign varchar(4) DEFAULT '2',
  F_Disperse varchar(1) DEFAULT '0', F_MulLine varchar(1) DEFAULT '0',
  F_Left numeric, F_Top numeric, F_Height numeric, F_Width numeric, F_Visual varchar(1) DEFAULT '1'
);
CREATE TABLE t_CtlEdit (
  f_sysid varchar(10) NOT NULL, f_tempid varchar(20) NOT NULL, F_Sequence numeric NOT NULL,
  F_NameEG varchar(40), F_Field varchar(400), F_HAlign varchar(4) DEFAULT '0', F_VAlign varchar(4) DEFAULT '2',
  F_Disperse varchar(1) DEFAULT '0', F_Print varchar(1) DEFAULT '1',
  F_Left numeric, F_Top numeric, F_Width numeric, F_Height numeric,
  F_FontName varchar(40) DEFAULT '宋体', F_FontSize numeric DEFAULT 9, F_FontStyle varchar(2) DEFAULT '00',
  F_FontColor numeric DEFAULT 0, F_Visual varchar(1) DEFAULT '1'
);
CREATE TABLE t_CtlDate (
  f_sysid varchar(10) NOT NULL, f_tempid varchar(20) NOT NULL, F_Sequence numeric NOT NULL,
  F_NameEG varchar(40), F_Field varchar(400), F_Print varchar(1) DEFAULT '1',
  F_Left numeric, F_Top numeric, F_Width numeric, F_Height numeric,
  F_FontName varchar(40) DEFAULT '宋体', F_FontSize numeric DEFAULT 9, F_FontStyle varchar(2) DEFAULT '00',
  F_FontColor numeric DEFAULT 0, F_Visual varchar(1) DEFAULT '1'
);
CREATE TABLE t_CtlLine (
  f_sysid varchar(10) NOT NULL, f_tempid varchar(20) NOT NULL, F_Sequence numeric NOT NULL,
  F_NameEG varchar(40), F_Color numeric DEFAULT 0, F_Print varchar(1) DEFAULT '1',
  F_Left numeric, F_Top numeric, F_Length numeric, F_Direction varchar(1) DEFAULT '1',
  F_ThickNess numeric DEFAULT 1, F_Visual varchar(1) DEFAULT '1'
);
CREATE TABLE t_CtlGrid (
  f_sysid varchar(10) NOT NULL, f_tempid varchar(20) NOT NULL, F_Sequence numeric NOT NULL,
  F_NameEG varchar(40), F_Sql varchar(4000), F_MasterField varchar(40), F_FixRows numeric DEFAULT 1,
  F_Left numeric, F_Top numeric, F_Width numeric, F_Height numeric,
  F_FixHeight numeric DEFAULT 60, F_DetailHeight numeric DEFAULT 60,
  F_FontName1 varchar(40) DEFAULT '宋体', F_FontSize1 numeric DEFAULT 9, F_FontColor1 numeric DEFAULT 0,
  F_FontStyle1 varchar(2) DEFAULT '10',
  F_FontName2 varchar(40) DEFAULT '宋体', F_FontSize2 numeric DEFAULT 9, F_FontColor2 numeric DEFAULT 0,
  F_FontStyle2 varchar(2) DEFAULT '00',
  F_FixColor numeric DEFAULT 15790320, F_LineColor numeric DEFAULT 0,
  F_BorderStyle numeric DEFAULT 0, F_BorderColor numeric DEFAULT 0,
  F_PrintHeader varchar(1) DEFAULT '1', F_PrintDetail varchar(1) DEFAULT '1',
  F_PrintVLine varchar(1) DEFAULT '1', F_PrintHLine varchar(1) DEFAULT '1',
  F_Interval numeric DEFAULT 0, F_FillAll varchar(1) DEFAULT '0', F_Visual varchar(1) DEFAULT '1',
  F_Rows numeric, F_DetailColor numeric, F_PrintColor numeric, F_Pack varchar(1)
);
CREATE TABLE t_CtlGridCol (
  f_sysid varchar(10) NOT NULL, f_tempid varchar(20) NOT NULL, F_Sequence numeric NOT NULL,
  F_ColID numeric NOT NULL, F_ColCaption varchar(400), F_ColField varchar(400),
  F_ColAlign numeric DEFAULT 0, F_ColWidth numeric DEFAULT 200,
  F_ColPageType numeric DEFAULT 0, F_ColDataType numeric DEFAULT 0, F_ColDataName varchar(200),
  F_ColVisual varchar(1) DEFAULT '1', F_ColPrint varchar(1) DEFAULT '1', F_ColFixed varchar(1) DEFAULT '0'
);
CREATE TABLE t_sqlparams (
  f_sysid varchar(10) NOT NULL, f_tempid varchar(20) NOT NULL, F_Sequence numeric NOT NULL,
  F_ParamID numeric NOT NULL, F_ParamName varchar(40), F_EditType numeric DEFAULT 0,
  F_ValueType numeric DEFAULT 0, F_ComboStr varchar(2000)
);
CREATE TABLE t_SQLlist (
  f_sysid varchar(10) NOT NULL, f_tempid varchar(20) NOT NULL, F_Sequence numeric NOT NULL,
  F_NAMECN varchar(100), F_SQL varchar(4000)
);

-- Integrated reports.
ALTER TABLE BB_MBLX00 ADD COLUMN MBMC00 varchar(60), ADD COLUMN MBBH00 numeric;
ALTER TABLE BB_FR3BB0
  ADD COLUMN BBNAME varchar(100),
  ADD COLUMN bbdata bytea,                  -- the report layout (band report XML)
  ADD COLUMN SQLLX0 varchar(1) DEFAULT '0', -- 0 SQL text, otherwise a stored procedure
  ADD COLUMN YCLPRO varchar(60),            -- pre-processing procedure
  ADD COLUMN BBBH00 numeric;                -- order within the type
CREATE TABLE BB_SQL000 (BBID00 varchar(20) NOT NULL, XH0000 numeric NOT NULL, SQL000 varchar(4000));
CREATE TABLE BB_CSMX00 (
  BBID00 varchar(20) NOT NULL, XH0000 numeric NOT NULL, WBXH00 numeric,
  CSMC00 varchar(40), CSWBMC varchar(60),
  CSBJLX varchar(2),                        -- control: 1, 2 edit, 3 date, 4 list, 5 lookup
  CSZLX0 varchar(2),                        -- value: 1 text, 2 number, 3 date
  CSZSQL varchar(2000),                     -- value statement, or the context key
  SFXTCS varchar(1) DEFAULT '0',            -- 0 entered, 1 operator context, 2 pre-processing
  SFBT00 varchar(1) DEFAULT 'N',            -- 'Y' required
  NAME00 varchar(60)
);
CREATE TABLE BB_YCLPCS (
  BBID00 varchar(20) NOT NULL, XH0000 numeric NOT NULL, CSMC00 varchar(40),
  OUTBZ0 varchar(4) DEFAULT 'IN', CSLX00 varchar(10) DEFAULT 'CHAR', CSZ000 varchar(200)
);

-- A report procedure of the integrated reports (statement kind not 0; the demo report R03):
-- insured costs of the stays discharged in a period, by department. Oracle: a procedure
-- with a SYS_REFCURSOR as its last argument; the stand-in: a set-returning function taking
-- the report's parameters by place (dates as date and time, the department as a floating
-- number, 0 for all; the insured centre as text, empty for all).
CREATE FUNCTION SP_BB_KSFYTJ(AD_KSRQ00 timestamp, AD_JSRQ00 timestamp, AN_KSBH00 float8,
                             AS_YBZX00 text)
RETURNS TABLE (KSMC00 varchar, RC0000 bigint, ZFY000 numeric, KKJE00 numeric, CJFY00 numeric)
AS $$
BEGIN
  IF AD_KSRQ00 IS NULL OR AD_JSRQ00 IS NULL OR AD_KSRQ00 > AD_JSRQ00 THEN
    RAISE EXCEPTION '开始日期不能大于结束日期！';
  END IF;
  RETURN QUERY
  SELECT k.BMMC00, count(DISTINCT b.ZYID00), sum(f.HJJE00), coalesce(sum(f.TCJE00), 0),
         round(sum(f.HJJE00) / count(DISTINCT b.ZYID00), 2)
    FROM ZY_BRXXB0 b JOIN ZY_FYMX00 f ON f.ZYID00 = b.ZYID00
    JOIN BM_BMBM00 k ON k.BMBH00 = b.DQKS00
   WHERE b.YBLB00 IS NOT NULL
     AND b.CYRQ00 BETWEEN to_char(AD_KSRQ00, 'YYYYMMDD') AND to_char(AD_JSRQ00, 'YYYYMMDD')
     AND (coalesce(AN_KSBH00, 0) = 0 OR b.DQKS00 = AN_KSBH00)
     AND (coalesce(AS_YBZX00, '') = '' OR b.YBZXLB = AS_YBZX00)
   GROUP BY k.BMMC00
   ORDER BY 3 DESC, 1;
END $$ LANGUAGE plpgsql STABLE;
