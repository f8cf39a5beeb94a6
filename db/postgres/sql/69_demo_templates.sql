-- Demo data, continued: two print templates (a deduction notice per stay, a monthly audit
-- summary whose multi-level header needs column pages) and two integrated reports, with the
-- module rows that offer them and the rights to them. Runs in the session of 60_demo.sql.

-- ---------------------------------------------------------------- print templates
INSERT INTO T_TEMPTYPE (F_TYPEID, F_SYSID, F_TYPENAME) VALUES
  (1, 'Q', '医保审核单据'), (2, 'Q', '医保统计报表');

INSERT INTO T_CTLTEMP (F_TEMPID, F_SYSID, F_TEMPTYPE, F_TEMPNAME, F_NameCn, F_Width, F_Height,
                       F_Orientation, F_DataSrc, F_Model, F_ModelColCount, F_ModelRowCount,
                       F_MENUSHOW, F_Sql) VALUES
  ('1', 'Q', 1, '医保扣款通知单', '医保扣款通知单', 210, 297, 0, 0, 0, 1, 1, '1',
   'select b.ZYID00, b.ZYH000, b.XM0000, b.XB0000, b.RYRQ00, b.CYRQ00, k.BMMC00 KSMC, c.YBMC00, '
   || 'sum(f.HJJE00) ZFY, sum(f.TCJE00) KKJE '
   || 'from ZY_BRXXB0 b join ZY_FYMX00 f on f.ZYID00=b.ZYID00 '
   || 'left join BM_BMBM00 k on k.BMBH00=b.DQKS00 left join IC_YBBRLB c on c.YBLB00=b.YBLB00 '
   || 'where b.CYRQ00 between :开始日期 and :结束日期 '
   || 'and b.XM0000 like ''%''||cast(:病人姓名 as varchar(40))||''%'' '
   || 'group by b.ZYID00, b.ZYH000, b.XM0000, b.XB0000, b.RYRQ00, b.CYRQ00, k.BMMC00, c.YBMC00 '
   || 'having sum(f.TCJE00)>0 order by b.CYRQ00, b.ZYID00'),
  ('2', 'Q', 2, '医保审核月度汇总', '医保审核月度汇总', 297, 210, 1, 0, 0, 1, 1, '1', NULL);

INSERT INTO t_sqlparams (f_sysid, f_tempid, F_Sequence, F_ParamID, F_ParamName, F_EditType,
                         F_ValueType, F_ComboStr) VALUES
  ('Q', '1', 1, 1, '开始日期', 4, 0, NULL),
  ('Q', '1', 2, 2, '结束日期', 4, 0, NULL),
  ('Q', '1', 3, 3, '病人姓名', 0, 0, NULL),
  ('Q', '2', 1, 1, '开始日期', 4, 0, NULL),
  ('Q', '2', 2, 2, '结束日期', 4, 0, NULL),
  ('Q', '2', 3, 3, '医保大中心', 2, 0,
   'select ''%'' YBLB00, ''全部'' YBMC00 from dual union all '
   || 'select YBLB00, YBMC00 from IC_YBBRLB where YBLB00=YBZXLB');

-- Notice: one form per stay with deducted costs, its deducted lines in the grid.
INSERT INTO t_CtlLabel (f_sysid, f_tempid, F_Sequence, F_NameEG, F_Caption, F_Field, F_FontSize,
                        F_FontStyle, F_HAlign, F_VAlign, F_Left, F_Top, F_Width, F_Height) VALUES
  ('Q', '1', 1, 'lblTitle', '医保扣款通知单', NULL, 18, '10', '2', '2', 0, 150, 2100, 110),
  ('Q', '1', 2, 'lblHospital', '', 'XT_HOSNAME', 11, '00', '2', '2', 0, 270, 2100, 60),
  ('Q', '1', 3, 'lblZyh', '住院号：', NULL, 10, '00', '1', '2', 150, 380, 170, 60),
  ('Q', '1', 4, 'lblXm', '姓名：', NULL, 10, '00', '1', '2', 700, 380, 130, 60),
  ('Q', '1', 5, 'lblKs', '科室：', NULL, 10, '00', '1', '2', 1250, 380, 130, 60),
  ('Q', '1', 6, 'lblRy', '入院日期：', NULL, 10, '00', '1', '2', 150, 460, 170, 60),
  ('Q', '1', 7, 'lblCy', '出院日期：', NULL, 10, '00', '1', '2', 700, 460, 130, 60),
  ('Q', '1', 8, 'lblZx', '医保中心：', NULL, 10, '00', '1', '2', 1250, 460, 130, 60),
  ('Q', '1', 9, 'lblKk', '扣款合计：', NULL, 11, '10', '0', '2', 150, 2430, 220, 70),
  ('Q', '1', 10, 'lblShr', '审核人：', NULL, 10, '00', '1', '2', 1200, 2430, 160, 70),
  ('Q', '1', 11, 'lblShrXm', '', 'XT_YGMC', 10, '00', '0', '2', 1360, 2430, 400, 70),
  ('Q', '1', 12, 'lblRq', '打印日期：', NULL, 10, '00', '0', '2', 150, 2520, 220, 60),
  ('Q', '1', 13, 'lblRqZ', '', 'XT_DAY', 10, '00', '0', '2', 370, 2520, 500, 60),
  ('Q', '1', 14, 'lblSm', '说明：以上项目经医保审核不符合支付规定，相应金额不予医保支付。', NULL, 10,
   '00', '0', '2', 150, 2610, 1800, 60),
  ('Q', '1', 15, 'lblPage', '', 'XT_PAGE', 9, '00', '2', '2', 0, 2820, 2100, 60);
INSERT INTO t_CtlEdit (f_sysid, f_tempid, F_Sequence, F_NameEG, F_Field, F_FontSize, F_HAlign,
                       F_Left, F_Top, F_Width, F_Height) VALUES
  ('Q', '1', 1, 'edtZyh', 'ZYH000', 10, '0', 320, 380, 360, 60),
  ('Q', '1', 2, 'edtXm', 'XM0000', 10, '0', 830, 380, 400, 60),
  ('Q', '1', 3, 'edtKs', 'KSMC', 10, '0', 1380, 380, 570, 60),
  ('Q', '1', 4, 'edtRy', 'RYRQ00', 10, '0', 320, 460, 360, 60),
  ('Q', '1', 5, 'edtCy', 'CYRQ00', 10, '0', 830, 460, 400, 60),
  ('Q', '1', 6, 'edtZx', 'YBMC00', 10, '0', 1380, 460, 570, 60),
  ('Q', '1', 7, 'edtKk', 'KKJE', 11, '0', 370, 2430, 400, 70);
INSERT INTO t_CtlLine (f_sysid, f_tempid, F_Sequence, F_NameEG, F_Left, F_Top, F_Length, F_Direction)
VALUES ('Q', '1', 1, 'lineTop', 150, 545, 1800, '1'), ('Q', '1', 2, 'lineBottom', 150, 2400, 1800, '1');
INSERT INTO t_CtlGrid (f_sysid, f_tempid, F_Sequence, F_NameEG, F_Sql, F_MasterField, F_FixRows,
                       F_Left, F_Top, F_Width, F_Height, F_FixHeight, F_DetailHeight, F_Interval) VALUES
  ('Q', '1', 1, 'grdItems',
   'select f.ZYID00, f.XMMC00, f.XMGG00, f.XMDJ00, f.XMSL00, f.HJJE00, f.TCJE00, f.SHJG00 '
   || 'from ZY_FYMX00 f join ZY_BRXXB0 b on b.ZYID00=f.ZYID00 '
   || 'where f.TCJE00>0 and b.CYRQ00 between :开始日期 and :结束日期 order by f.ZYID00, f.MXID00',
   'ZYID00', 1, 150, 580, 1800, 1780, 70, 60, 0);
INSERT INTO t_CtlGridCol (f_sysid, f_tempid, F_Sequence, F_ColID, F_ColCaption, F_ColField,
                          F_ColAlign, F_ColWidth, F_ColPageType, F_ColDataType, F_ColDataName) VALUES
  ('Q', '1', 1, 0, '项目名称', 'XMMC00', 0, 480, 2, 0, '本页小计|合计'),
  ('Q', '1', 1, 1, '规格', 'XMGG00', 0, 250, 0, 0, NULL),
  ('Q', '1', 1, 2, '单价', 'XMDJ00', 1, 200, 0, 0, NULL),
  ('Q', '1', 1, 3, '数量', 'XMSL00', 1, 150, 0, 0, NULL),
  ('Q', '1', 1, 4, '金额', 'HJJE00', 1, 210, 2, 2, NULL),
  ('Q', '1', 1, 5, '扣款金额', 'TCJE00', 1, 210, 2, 2, NULL),
  ('Q', '1', 1, 6, '审核意见', 'SHJG00', 0, 300, 0, 0, NULL);

-- Monthly summary: per big centre and department; the three-level header is wider than the
-- page, so the department columns repeat on the second column page.
INSERT INTO t_CtlLabel (f_sysid, f_tempid, F_Sequence, F_NameEG, F_Caption, F_Field, F_FontSize,
                        F_FontStyle, F_HAlign, F_VAlign, F_Left, F_Top, F_Width, F_Height) VALUES
  ('Q', '2', 1, 'lblTitle', '医保审核月度汇总表', NULL, 18, '10', '2', '2', 0, 70, 2970, 110),
  ('Q', '2', 2, 'lblPeriod', '统计期间：', NULL, 10, '00', '0', '2', 150, 200, 200, 50),
  ('Q', '2', 3, 'lblFrom', '', 'CS_开始日期', 10, '00', '0', '2', 350, 200, 330, 50),
  ('Q', '2', 4, 'lblTo', '至', NULL, 10, '00', '2', '2', 680, 200, 60, 50),
  ('Q', '2', 5, 'lblToDate', '', 'CS_结束日期', 10, '00', '0', '2', 740, 200, 330, 50),
  ('Q', '2', 6, 'lblCentre', '', 'CS_医保大中心', 10, '00', '0', '2', 1100, 200, 500, 50),
  ('Q', '2', 7, 'lblHospital', '', 'XT_HOSNAME', 10, '00', '1', '2', 1850, 200, 1000, 50),
  ('Q', '2', 8, 'lblMaker', '制表人：', NULL, 10, '00', '0', '2', 150, 1920, 160, 50),
  ('Q', '2', 9, 'lblMakerName', '', 'XT_YGMC', 10, '00', '0', '2', 310, 1920, 400, 50),
  ('Q', '2', 10, 'lblTime', '', 'XT_NOW', 10, '00', '1', '2', 1850, 1920, 1000, 50),
  ('Q', '2', 11, 'lblPage', '', 'XT_PAGE', 9, '00', '2', '2', 0, 2000, 2970, 50);
INSERT INTO t_CtlGrid (f_sysid, f_tempid, F_Sequence, F_NameEG, F_Sql, F_MasterField, F_FixRows,
                       F_Left, F_Top, F_Width, F_Height, F_FixHeight, F_DetailHeight, F_Interval,
                       F_BorderStyle) VALUES
  ('Q', '2', 1, 'grdSummary',
   'select z.YBMC00 ZXMC, k.BMMC00 KSMC, count(distinct b.ZYID00) RC, sum(f.HJJE00) ZFY, '
   || 'sum(case when f.YPBZ00=''1'' then f.HJJE00 else 0 end) YPF, '
   || 'sum(case when f.YPBZ00=''1'' then 0 else f.HJJE00 end) ZLF, '
   || 'sum(f.ZFJE00) ZFJE, sum(f.HJJE00-f.ZFJE00) TCZF, '
   || 'sum(case when f.SHJG00 is not null then 1 else 0 end) YSH, '
   || 'sum(case when f.SHJG00=''正常'' then 1 else 0 end) ZC, '
   || 'sum(case when f.SHJG00 like ''异常%'' then 1 else 0 end) YC, '
   || 'count(distinct case when f.TCJE00>0 then b.ZYID00 end) KKRC, sum(f.TCJE00) KKJE, '
   || 'round(100*sum(f.TCJE00)/nullif(sum(f.HJJE00),0),2) KKL '
   || 'from ZY_BRXXB0 b join ZY_FYMX00 f on f.ZYID00=b.ZYID00 '
   || 'join IC_YBBRLB z on z.YBLB00=b.YBZXLB join BM_BMBM00 k on k.BMBH00=b.DQKS00 '
   || 'where b.CYRQ00 between :开始日期 and :结束日期 and b.YBZXLB like :医保大中心 '
   || 'group by z.YBMC00, k.BMMC00 order by z.YBMC00, k.BMMC00',
   NULL, 3, 150, 260, 2700, 1620, 60, 55, 0, 0);
INSERT INTO t_CtlGridCol (f_sysid, f_tempid, F_Sequence, F_ColID, F_ColCaption, F_ColField,
                          F_ColAlign, F_ColWidth, F_ColPageType, F_ColDataType, F_ColDataName,
                          F_ColVisual, F_ColFixed) VALUES
  ('Q', '2', 1, 0, '打印横线', 'ZXMC', 0, 0, 0, 0, NULL, '0', '0'),
  ('Q', '2', 1, 1, '医保中心', 'ZXMC', 0, 330, 2, 0, '本页小计|合计', '1', '1'),
  ('Q', '2', 1, 2, '科室', 'KSMC', 0, 330, 0, 0, NULL, '1', '1'),
  ('Q', '2', 1, 3, '出院人次', 'RC', 1, 200, 2, 2, NULL, '1', '0'),
  ('Q', '2', 1, 4, '费用情况|总费用', 'ZFY', 1, 260, 2, 2, NULL, '1', '0'),
  ('Q', '2', 1, 5, '费用情况|药品费', 'YPF', 1, 260, 2, 2, NULL, '1', '0'),
  ('Q', '2', 1, 6, '费用情况|诊疗费', 'ZLF', 1, 260, 2, 2, NULL, '1', '0'),
  ('Q', '2', 1, 7, '费用情况|个人自付', 'ZFJE', 1, 260, 2, 2, NULL, '1', '0'),
  ('Q', '2', 1, 8, '费用情况|统筹支付', 'TCZF', 1, 260, 2, 2, NULL, '1', '0'),
  ('Q', '2', 1, 9, '费用情况|次均费用', 'ZFY/RC', 1, 260, 0, 0, NULL, '1', '0'),
  ('Q', '2', 1, 10, '审核情况|审核项目|已审核', 'YSH', 1, 230, 2, 2, NULL, '1', '0'),
  ('Q', '2', 1, 11, '审核情况|审核项目|正常', 'ZC', 1, 230, 2, 2, NULL, '1', '0'),
  ('Q', '2', 1, 12, '审核情况|审核项目|异常', 'YC', 1, 230, 2, 2, NULL, '1', '0'),
  ('Q', '2', 1, 13, '审核情况|扣款|扣款人次', 'KKRC', 1, 230, 2, 2, NULL, '1', '0'),
  ('Q', '2', 1, 14, '审核情况|扣款|扣款金额', 'KKJE', 1, 260, 2, 2, NULL, '1', '0'),
  ('Q', '2', 1, 15, '审核情况|扣款|扣款率%', 'KKL', 1, 230, 0, 0, NULL, '1', '0');
INSERT INTO t_SQLlist (f_sysid, f_tempid, F_Sequence, F_NAMECN, F_SQL)
SELECT 'Q', '2', 1, '按出院病区汇总', replace(F_Sql, 'b.DQKS00', 'b.DQBQ00')
  FROM t_CtlGrid WHERE f_sysid = 'Q' AND f_tempid = '2';

-- Menu rows: a template entry is module "Q$" + id, its right the module "REPORT" of the
-- same caption.
INSERT INTO XT_XTMK00 (XTDM00, MKDM00, MKNBMC, MKWBMC, BZ0000, XSXH00) VALUES
  ('Q', 'Q$1', 'REPORT', '医保扣款通知单', '1', 101),
  ('Q', 'Q$2', 'REPORT', '医保审核月度汇总', '1', 102);
INSERT INTO XT_ZBQX00 (ZBDM00, XTDM00, MKDM00) VALUES ('YBGLY', 'Q', 'Q$1'), ('YBGLY', 'Q', 'Q$2');
INSERT INTO XT_YHMKQX (YGBH00, XTDM00, MKDM00) VALUES (1002, 'Q', 'Q$1'), (1006, 'Q', 'Q$2');

-- ---------------------------------------------------------------- integrated reports
-- R01: discharged insured stays by department (SQL with entered, list and context
-- parameters); R02: deductions by department through a pre-processing procedure that
-- writes a batch of result rows and hands back its number.
CREATE TABLE BB_YBKKTJ_LS (PCH000 numeric, KSMC00 varchar(60), RC0000 numeric, XMS000 numeric,
                           KKJE00 numeric(14,2));
CREATE SEQUENCE SQ_BB_YBKKTJ_PCH;
CREATE FUNCTION SP_BB_YBKKTJ(AS_KSRQ00 text, AS_JSRQ00 text, OUT AN_PCH00 numeric) AS $$
BEGIN
  AN_PCH00 := nextval('SQ_BB_YBKKTJ_PCH');
  INSERT INTO BB_YBKKTJ_LS (PCH000, KSMC00, RC0000, XMS000, KKJE00)
  SELECT AN_PCH00, k.BMMC00, count(DISTINCT b.ZYID00), count(*), sum(f.TCJE00)
    FROM ZY_BRXXB0 b JOIN ZY_FYMX00 f ON f.ZYID00 = b.ZYID00
    JOIN BM_BMBM00 k ON k.BMBH00 = b.DQKS00
   WHERE b.CYRQ00 BETWEEN AS_KSRQ00 AND AS_JSRQ00 AND f.TCJE00 > 0
   GROUP BY k.BMMC00;
END $$ LANGUAGE plpgsql;

INSERT INTO BB_MBLX00 (MBLX00, MBLXMC, MBMC00, MBBH00) VALUES
  ('01', '医保统计', '医保统计', 1), ('02', '审核统计', '审核统计', 2);
INSERT INTO BB_FR3BB0 (BBID00, BBMC00, BBNAME, MBLX00, ZT0000, SQLLX0, YCLPRO, BBBH00, bbdata) VALUES
  ('R01', '出院病人医保费用明细', '出院病人医保费用明细', '01', '0', '0', NULL, 1, convert_to(
'<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="3.0">
 <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" Orientation="poPortrait" LeftMargin="10" TopMargin="10" RightMargin="10" BottomMargin="10">
  <TfrxReportTitle Name="ReportTitle1" Height="86">
   <TfrxPictureView Name="Logo" Left="0" Top="4" Width="60" Height="40"/>
   <TfrxMemoView Name="Title" Left="0" Top="8" Width="718" Height="32" HAlign="haCenter" VAlign="vaCenter" Font.Name="宋体" Font.Height="-24" Font.Style="1" Memo.UTF8="出院病人医保费用明细"/>
   <TfrxMemoView Name="Period" Left="0" Top="54" Width="420" Height="22" VAlign="vaCenter" Font.Height="-13" Memo.UTF8="出院日期：[参数dataset.&quot;ksrq&quot;] 至 [参数dataset.&quot;jsrq&quot;]   科室：[参数dataset.&quot;ks&quot;]"/>
   <TfrxMemoView Name="Hospital" Left="420" Top="54" Width="298" Height="22" HAlign="haRight" VAlign="vaCenter" Font.Height="-13" Memo.UTF8="[参数dataset.&quot;医院名称&quot;]"/>
  </TfrxReportTitle>
  <TfrxPageHeader Name="PageHeader1" Height="26">
   <TfrxMemoView Name="H1" Left="0" Top="0" Width="110" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="住院号"/>
   <TfrxMemoView Name="H2" Left="110" Top="0" Width="110" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="姓名"/>
   <TfrxMemoView Name="H3" Left="220" Top="0" Width="150" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="医保中心"/>
   <TfrxMemoView Name="H4" Left="370" Top="0" Width="100" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="出院日期"/>
   <TfrxMemoView Name="H5" Left="470" Top="0" Width="124" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="总费用"/>
   <TfrxMemoView Name="H6" Left="594" Top="0" Width="124" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="审核扣款"/>
  </TfrxPageHeader>
  <TfrxGroupHeader Name="GroupHeader1" Height="24" Condition="主数据Dataset.&quot;KSMC&quot;">
   <TfrxMemoView Name="G1" Left="0" Top="0" Width="718" Height="24" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="科室：[主数据Dataset.&quot;KSMC&quot;]"/>
  </TfrxGroupHeader>
  <TfrxMasterData Name="MasterData1" Height="22" DataSetName="主数据Dataset">
   <TfrxMemoView Name="D1" Left="0" Top="0" Width="110" Height="22" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" Memo.UTF8="[主数据Dataset.&quot;ZYH000&quot;]"/>
   <TfrxMemoView Name="D2" Left="110" Top="0" Width="110" Height="22" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" Memo.UTF8="[主数据Dataset.&quot;XM0000&quot;]"/>
   <TfrxMemoView Name="D3" Left="220" Top="0" Width="150" Height="22" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" Memo.UTF8="[主数据Dataset.&quot;YBMC00&quot;]"/>
   <TfrxMemoView Name="D4" Left="370" Top="0" Width="100" Height="22" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" Memo.UTF8="[主数据Dataset.&quot;CYRQ00&quot;]"/>
   <TfrxMemoView Name="D5" Left="470" Top="0" Width="124" Height="22" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[主数据Dataset.&quot;ZFY&quot;]"/>
   <TfrxMemoView Name="D6" Left="594" Top="0" Width="124" Height="22" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[主数据Dataset.&quot;KKJE&quot;]"/>
  </TfrxMasterData>
  <TfrxGroupFooter Name="GroupFooter1" Height="24">
   <TfrxMemoView Name="F1" Left="0" Top="0" Width="470" Height="24" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" Memo.UTF8="小计（[COUNT()]人次）"/>
   <TfrxMemoView Name="F2" Left="470" Top="0" Width="124" Height="24" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[SUM(&lt;主数据Dataset.&quot;ZFY&quot;&gt;,MasterData1)]"/>
   <TfrxMemoView Name="F3" Left="594" Top="0" Width="124" Height="24" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[SUM(&lt;主数据Dataset.&quot;KKJE&quot;&gt;,MasterData1)]"/>
  </TfrxGroupFooter>
  <TfrxReportSummary Name="ReportSummary1" Height="60">
   <TfrxMemoView Name="S1" Left="0" Top="0" Width="470" Height="26" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="合计（[COUNT()]人次）"/>
   <TfrxMemoView Name="S2" Left="470" Top="0" Width="124" Height="26" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[SUM(&lt;主数据Dataset.&quot;ZFY&quot;&gt;)]"/>
   <TfrxMemoView Name="S3" Left="594" Top="0" Width="124" Height="26" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[SUM(&lt;主数据Dataset.&quot;KKJE&quot;&gt;)]"/>
   <TfrxMemoView Name="S4" Left="0" Top="34" Width="400" Height="22" VAlign="vaCenter" Font.Height="-13" Memo.UTF8="制表人：[参数dataset.&quot;员工姓名&quot;]   [参数dataset.&quot;员工部门&quot;]"/>
   <TfrxMemoView Name="S5" Left="400" Top="34" Width="318" Height="22" HAlign="haRight" VAlign="vaCenter" Font.Height="-13" Memo.UTF8="打印日期：[Date]"/>
  </TfrxReportSummary>
  <TfrxPageFooter Name="PageFooter1" Height="26">
   <TfrxLineView Name="Line1" Left="0" Top="2" Width="718" Height="0"/>
   <TfrxMemoView Name="P1" Left="0" Top="4" Width="718" Height="22" HAlign="haCenter" VAlign="vaCenter" Font.Height="-12" Memo.UTF8="第 [Page#] 页  共 [TotalPages#] 页"/>
  </TfrxPageFooter>
 </TfrxReportPage>
</TfrxReport>', 'UTF8')),
  ('R02', '医保审核扣款统计', '医保审核扣款统计（预处理）', '02', '0', '0', 'SP_BB_YBKKTJ', 1, convert_to(
'<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="3.0">
 <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="15" TopMargin="15" RightMargin="15" BottomMargin="15">
  <TfrxReportTitle Name="ReportTitle1" Height="74">
   <TfrxMemoView Name="Title" Left="0" Top="6" Width="680" Height="32" HAlign="haCenter" VAlign="vaCenter" Font.Height="-24" Font.Style="1" Memo.UTF8="医保审核扣款统计"/>
   <TfrxMemoView Name="Period" Left="0" Top="46" Width="680" Height="22" HAlign="haCenter" VAlign="vaCenter" Font.Height="-13" Memo.UTF8="出院日期 [参数dataset.&quot;ksrq&quot;] 至 [参数dataset.&quot;jsrq&quot;]（批次 [参数dataset.&quot;pch&quot;]）"/>
  </TfrxReportTitle>
  <TfrxColumnHeader Name="ColumnHeader1" Height="26">
   <TfrxMemoView Name="H1" Left="0" Top="0" Width="260" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="科室"/>
   <TfrxMemoView Name="H2" Left="260" Top="0" Width="130" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="扣款人次"/>
   <TfrxMemoView Name="H3" Left="390" Top="0" Width="130" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="扣款项目数"/>
   <TfrxMemoView Name="H4" Left="520" Top="0" Width="160" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="扣款金额"/>
  </TfrxColumnHeader>
  <TfrxMasterData Name="MasterData1" Height="24" DataSetName="主数据Dataset">
   <TfrxMemoView Name="D1" Left="0" Top="0" Width="260" Height="24" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" Memo.UTF8="[主数据Dataset.&quot;KSMC00&quot;]"/>
   <TfrxMemoView Name="D2" Left="260" Top="0" Width="130" Height="24" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" Memo.UTF8="[主数据Dataset.&quot;RC0000&quot;]"/>
   <TfrxMemoView Name="D3" Left="390" Top="0" Width="130" Height="24" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" Memo.UTF8="[主数据Dataset.&quot;XMS000&quot;]"/>
   <TfrxMemoView Name="D4" Left="520" Top="0" Width="160" Height="24" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[主数据Dataset.&quot;KKJE00&quot;]"/>
  </TfrxMasterData>
  <TfrxReportSummary Name="ReportSummary1" Height="250">
   <TfrxMemoView Name="S1" Left="0" Top="0" Width="520" Height="26" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="合计"/>
   <TfrxMemoView Name="S2" Left="520" Top="0" Width="160" Height="26" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[SUM(&lt;主数据Dataset.&quot;KKJE00&quot;&gt;)]"/>
   <TfrxChartView Name="扣款金额图" Left="0" Top="40" Width="680" Height="200"/>
  </TfrxReportSummary>
  <TfrxPageFooter Name="PageFooter1" Height="24">
   <TfrxMemoView Name="P1" Left="0" Top="2" Width="680" Height="22" HAlign="haCenter" VAlign="vaCenter" Font.Height="-12" Memo.UTF8="第 [Page#] 页"/>
  </TfrxPageFooter>
 </TfrxReportPage>
</TfrxReport>', 'UTF8')),
  ('R03', '科室医保费用统计', '科室医保费用统计（存储过程）', '01', '0', '1', NULL, 2, convert_to(
'<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="3.0">
 <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="15" TopMargin="15" RightMargin="15" BottomMargin="15">
  <TfrxReportTitle Name="ReportTitle1" Height="74">
   <TfrxMemoView Name="Title" Left="0" Top="6" Width="680" Height="32" HAlign="haCenter" VAlign="vaCenter" Font.Height="-24" Font.Style="1" Memo.UTF8="[参数dataset.&quot;医院名称&quot;]科室医保费用统计"/>
   <TfrxMemoView Name="Period" Left="0" Top="46" Width="680" Height="22" HAlign="haCenter" VAlign="vaCenter" Font.Height="-13" Memo.UTF8="出院日期 [参数dataset.&quot;ksrq&quot;] 至 [参数dataset.&quot;jsrq&quot;]   科室：[参数dataset.&quot;ks&quot;]   医保中心：[参数dataset.&quot;ybzx&quot;]"/>
  </TfrxReportTitle>
  <TfrxColumnHeader Name="ColumnHeader1" Height="26">
   <TfrxMemoView Name="H1" Left="0" Top="0" Width="200" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="科室"/>
   <TfrxMemoView Name="H2" Left="200" Top="0" Width="100" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="人次"/>
   <TfrxMemoView Name="H3" Left="300" Top="0" Width="130" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="总费用"/>
   <TfrxMemoView Name="H4" Left="430" Top="0" Width="120" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="审核扣款"/>
   <TfrxMemoView Name="H5" Left="550" Top="0" Width="130" Height="26" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="次均费用"/>
  </TfrxColumnHeader>
  <TfrxMasterData Name="MasterData1" Height="24" DataSetName="主数据Dataset">
   <TfrxMemoView Name="D1" Left="0" Top="0" Width="200" Height="24" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" Memo.UTF8="[主数据Dataset.&quot;KSMC00&quot;]"/>
   <TfrxMemoView Name="D2" Left="200" Top="0" Width="100" Height="24" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" Memo.UTF8="[主数据Dataset.&quot;RC0000&quot;]"/>
   <TfrxMemoView Name="D3" Left="300" Top="0" Width="130" Height="24" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[主数据Dataset.&quot;ZFY000&quot;]"/>
   <TfrxMemoView Name="D4" Left="430" Top="0" Width="120" Height="24" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[主数据Dataset.&quot;KKJE00&quot;]"/>
   <TfrxMemoView Name="D5" Left="550" Top="0" Width="130" Height="24" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[主数据Dataset.&quot;CJFY00&quot;]"/>
  </TfrxMasterData>
  <TfrxReportSummary Name="ReportSummary1" Height="60">
   <TfrxMemoView Name="S1" Left="0" Top="0" Width="200" Height="26" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="合计"/>
   <TfrxMemoView Name="S2" Left="200" Top="0" Width="100" Height="26" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" Memo.UTF8="[SUM(&lt;主数据Dataset.&quot;RC0000&quot;&gt;)]"/>
   <TfrxMemoView Name="S3" Left="300" Top="0" Width="130" Height="26" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[SUM(&lt;主数据Dataset.&quot;ZFY000&quot;&gt;)]"/>
   <TfrxMemoView Name="S4" Left="430" Top="0" Width="120" Height="26" HAlign="haRight" VAlign="vaCenter" Frame.Typ="15" Font.Style="1" Font.Height="-13" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Memo.UTF8="[SUM(&lt;主数据Dataset.&quot;KKJE00&quot;&gt;)]"/>
   <TfrxMemoView Name="S5" Left="0" Top="34" Width="680" Height="22" VAlign="vaCenter" Font.Height="-13" Memo.UTF8="制表人：[参数dataset.&quot;员工姓名&quot;]"/>
  </TfrxReportSummary>
  <TfrxPageFooter Name="PageFooter1" Height="24">
   <TfrxMemoView Name="P1" Left="0" Top="2" Width="680" Height="22" HAlign="haCenter" VAlign="vaCenter" Font.Height="-12" Memo.UTF8="第 [Page#] 页"/>
  </TfrxPageFooter>
 </TfrxReportPage>
</TfrxReport>', 'UTF8'));

INSERT INTO BB_SQL000 (BBID00, XH0000, SQL000) VALUES
  ('R01', 1, 'select b.ZYH000, b.XM0000, k.BMMC00 KSMC, c.YBMC00, b.CYRQ00, sum(f.HJJE00) ZFY, sum(f.TCJE00) KKJE'),
  ('R01', 2, 'from ZY_BRXXB0 b join ZY_FYMX00 f on f.ZYID00=b.ZYID00 join BM_BMBM00 k on k.BMBH00=b.DQKS00'),
  ('R01', 3, 'left join IC_YBBRLB c on c.YBLB00=b.YBLB00 where b.YBLB00 is not null'),
  ('R01', 4, 'and b.CYRQ00 between :ksrq and :jsrq and (b.DQKS00=:ks or :ks=0)'),
  ('R01', 5, 'group by b.ZYH000, b.XM0000, k.BMMC00, c.YBMC00, b.CYRQ00 order by k.BMMC00, b.CYRQ00, b.ZYH000'),
  ('R02', 1, 'select KSMC00, RC0000, XMS000, KKJE00 from BB_YBKKTJ_LS where PCH000=:pch order by KKJE00 desc');
INSERT INTO BB_CSMX00 (BBID00, XH0000, WBXH00, CSMC00, CSWBMC, CSBJLX, CSZLX0, CSZSQL, SFXTCS, SFBT00) VALUES
  ('R01', 1, 1, 'ksrq', '出院日期从', '3', '3', NULL, '0', 'Y'),
  ('R01', 2, 2, 'jsrq', '出院日期到', '3', '3', NULL, '0', 'Y'),
  ('R01', 3, 3, 'ks', '出院科室', '4', '2',
   'select 0 BMBH00, ''全部科室'' BMMC00 from dual union all select BMBH00, BMMC00 from BM_BMBM00 where BMXZ00=''0'' and FLAG00=''1''',
   '0', 'Y'),
  ('R01', 4, 4, 'czy', '操作员', '1', '1', 'username', '1', 'N'),
  ('R02', 1, 1, 'ksrq', '出院日期从', '3', '3', NULL, '0', 'Y'),
  ('R02', 2, 2, 'jsrq', '出院日期到', '3', '3', NULL, '0', 'Y'),
  ('R02', 3, 3, 'pch', '批次', '1', '2', NULL, '2', 'N');
-- R03: the parameters are the procedure's, by place; NAME00 names the procedure.
INSERT INTO BB_CSMX00 (BBID00, XH0000, WBXH00, CSMC00, CSWBMC, CSBJLX, CSZLX0, CSZSQL, SFXTCS,
                       SFBT00, NAME00) VALUES
  ('R03', 1, 1, 'ksrq', '出院日期从', '3', '3', NULL, '0', 'Y', 'SP_BB_KSFYTJ'),
  ('R03', 2, 2, 'jsrq', '出院日期到', '3', '3', NULL, '0', 'Y', 'SP_BB_KSFYTJ'),
  ('R03', 3, 3, 'ks', '出院科室', '4', '2',
   'select 0 BMBH00, ''全部科室'' BMMC00 from dual union all select BMBH00, BMMC00 from BM_BMBM00 where BMXZ00=''0'' and FLAG00=''1''',
   '0', 'N', 'SP_BB_KSFYTJ'),
  ('R03', 4, 4, 'ybzx', '医保中心', '4', '1',
   'select '''' YBZXLB, ''全部'' YBMC00 from dual union all select YBZXLB, YBMC00 from IC_YBBRLB where YBLB00=YBZXLB',
   '0', 'N', 'SP_BB_KSFYTJ');
INSERT INTO BB_YCLPCS (BBID00, XH0000, CSMC00, OUTBZ0, CSLX00, CSZ000) VALUES
  ('R02', 1, 'AS_KSRQ00', 'IN', 'CHAR', ':ksrq'),
  ('R02', 2, 'AS_JSRQ00', 'IN', 'CHAR', ':jsrq'),
  ('R02', 3, 'AN_PCH00', 'OUT', 'NUMBER', NULL);

-- Report rights: a report is module "0@" + id of system "0", granted to groups.
INSERT INTO XT_XTMK00 (XTDM00, MKDM00, MKNBMC, MKWBMC, BZ0000, XSXH00) VALUES
  ('0', '0@R01', 'R01', '出院病人医保费用明细', '1', 1),
  ('0', '0@R02', 'R02', '医保审核扣款统计', '1', 2),
  ('0', '0@R03', 'R03', '科室医保费用统计', '1', 3);
INSERT INTO XT_ZBQX00 (ZBDM00, XTDM00, MKDM00) VALUES ('YBGLY', '0', '0@R01'), ('YBGLY', '0', '0@R02'),
  ('YBGLY', '0', '0@R03');
