-- The rows a sign-in needs: hospital, database account, programs, departments, the demo
-- operators, modules and rights, parameters. Run as the schema owner.
-- Variables: hospital_id, owner, base_date ('YYYYMMDD'); password forms from the
-- environment (computed by the install script with the password tool).
\getenv schema_salted RZ_SCHEMA_SALTED
\getenv schema_legacy RZ_SCHEMA_LEGACY
\getenv admin_hash RZ_ADMIN_HASH
\getenv auditor_hash RZ_AUDITOR_HASH
\getenv inactive_hash RZ_INACTIVE_HASH
\getenv legacy_form RZ_LEGACY_FORM

INSERT INTO XT_YYXX00 (YYID00, YYQC00, YYJC00, FLAG00)
VALUES (:'hospital_id', '南湖市第一人民医院', '南湖一院', '1');

INSERT INTO XT_DBMS00 (SJKYH0, SJKMM0, SJKKL0, SYZT00, BZ0000)
VALUES (:'owner', :'schema_legacy', :'schema_salted', '1', '医院信息系统');

INSERT INTO XT_YYXT00 (XTDM00, XTMC00, DLFS00, MMXSF0, BMXZ00, XTBB00, BBXH00) VALUES
  ('Q', '医保费用监控系统', '0', '1', 'A0', '1.0.0', '1'),
  ('Z', '住院管理系统', '0', '1', '09', '5.2.0', '52'),
  ('M', '门诊收费系统', '0', '1', '1', '5.2.0', '52');

-- Departments: administration (A), clinical departments (0) with their wards (9) and
-- clinics (1), medical technology (B), pharmacies (C).
INSERT INTO BM_BMBM00 (BMBH00, BH0000, BMMC00, BMXZ00, SJBMBH, YYID00, FLAG00, CZBZ00, PYSM00, WBSM00)
SELECT v.bmbh, v.bh, v.mc, v.xz, v.sj, :'hospital_id', '1', '1', lower(v.py), lower(v.wb)
  FROM (VALUES
    (101, '0101', '医保办', 'A', NULL::numeric, 'YBB', 'AWL'),
    (102, '0102', '信息科', 'A', NULL, 'XXK', 'WTT'),
    (103, '0103', '院办', 'A', NULL, 'YB', 'BLW'),
    (501, '0501', '检验科', 'B', NULL, 'JYK', 'SBT'),
    (502, '0502', '放射科', 'B', NULL, 'FSK', 'YTT'),
    (503, '0503', '手术麻醉科', 'B', NULL, 'SSMZK', 'RSY'),
    (601, '0601', '住院药房', 'C', NULL, 'ZYYF', 'WBA'),
    (602, '0602', '门诊药房', 'C', NULL, 'MZYF', 'UYA')
  ) AS v(bmbh, bh, mc, xz, sj, py, wb);

INSERT INTO BM_BMBM00 (BMBH00, BH0000, BMMC00, BMXZ00, SJBMBH, YYID00, FLAG00, CZBZ00, PYSM00)
SELECT d.n + k.base, lpad((d.n + k.base)::text, 4, '0'), d.mc || k.suffix, k.xz,
       CASE WHEN k.xz = '0' THEN NULL ELSE 200 + d.n END,
       :'hospital_id', '1', '1', lower(d.py || k.pysuffix)
  FROM (VALUES
    (1, '心血管内科', 'XXGNK'), (2, '呼吸内科', 'HXNK'), (3, '消化内科', 'XHNK'),
    (4, '内分泌科', 'NFMK'), (5, '神经内科', 'SJNK'), (6, '普外科', 'PWK'),
    (7, '骨科', 'GK'), (8, '泌尿外科', 'MNWK'), (9, '妇产科', 'FCK'),
    (10, '儿科', 'EK'), (11, '眼科', 'YK'), (12, '耳鼻喉科', 'EBHK')
  ) AS d(n, mc, py),
  (VALUES (200, '', '0', ''), (300, '病区', '9', 'BQ'), (400, '门诊', '1', 'MZ'))
    AS k(base, suffix, xz, pysuffix);

-- Demo operators (login name / password in db/postgres/README.md).
INSERT INTO BM_YGBM00 (YGBH00, XKH000, ZWXM00, XB0000, BMBH00, ZC0000, YSBZ00, CZBZ00,
                       YHKL00, DLMM00, MMQRRQ, YBSHQX, PYSM00, WBSM00) VALUES
  (1001, 'ADMIN',   '系统管理员', '男', 102, '工程师', '0', '1', :'admin_hash',    NULL,
   :'base_date', '01,02,03', 'xtgly', 'txtg'),
  (1002, 'SHY01',   '张敏',       '女', 101, '科员',   '0', '1', :'auditor_hash',  NULL,
   :'base_date', '01', 'zm', 'xtn'),
  (1003, 'TY01',    '李强',       '男', 101, '科员',   '0', '0', :'inactive_hash', NULL,
   :'base_date', '01,02,03', 'lq', 'skx'),
  (1004, 'LAOMIMA', '王芳',       '女', 101, '科员',   '0', '1', NULL, :'legacy_form',
   NULL, '01,02', 'wf', 'gay');

INSERT INTO XT_YHBMQX (XTDM00, YGBH00, BMBH00, PLXH00) VALUES
  ('Q', 1001, 102, 1), ('Q', 1001, 101, 2),
  ('Q', 1002, 101, 1), ('Q', 1003, 101, 1), ('Q', 1004, 101, 1);

-- Modules of this program: one per action of the main window, and the three audit
-- rights Q18 (cost details), Q19 (own department), Q20 (all departments).
INSERT INTO XT_XTMK00 (XTDM00, MKDM00, MKNBMC, MKWBMC, BZ0000, XSXH00)
SELECT 'Q', v.dm, v.nb, v.wb, '1', row_number() OVER ()
  FROM (VALUES
    ('Q01', 'YNYBBD', '门诊医保结算数据比对'),
    ('Q02', 'XT_XTWH', '系统维护'),
    ('Q03', 'XT_XTSD', '系统锁定'),
    ('Q04', 'XT_XGKL', '修改口令'),
    ('Q05', 'XT_XTZX', '注销'),
    ('Q06', 'XT_XTTC', '退出'),
    ('Q07', 'Action_Zy_YnYbSjBd', '住院院内医保数据比对'),
    ('Q08', 'MZ_YBFYFX_BR', '门诊医保费用分析（按病人）'),
    ('Q09', 'MZ_YBFYFX_YS', '门诊医保费用分析（按医生）'),
    ('Q10', 'ZY_YBFYFX_BR', '住院医保费用分析（按病人）'),
    ('Q11', 'ZY_YBFYFX_BQ', '住院医保费用分析（按病区）'),
    ('Q12', 'ZY_CYBRFYBB', '出院病人费用报表'),
    ('Q13', 'YB_MZFYSH', '门诊医保审核'),
    ('Q14', 'YB_ZYFYSH', '住院医保审核'),
    ('Q15', 'YB_DZXSHQXWH', '权限维护(对应医保中心)'),
    ('Q16', 'YB_BBYBDZXQXWH', '报表权限分配(医保大中心)'),
    ('Q17', 'ACTION_BB_ZYXNHMLWYZBTJBB', '住院新农合目录外药占比统计报表'),
    ('Q18', 'YB_FYMXQX', '审核：查看费用明细'),
    ('Q19', 'YB_BKSQX', '审核：本科室病人'),
    ('Q20', 'YB_QYQX', '审核：全院病人'),
    ('Q21', 'ACTION_BB_ZYKSSRTQDBB', '住院科室收入同期对比表'),
    ('Q22', 'ACTION_BB_MZCJFYBB', '门诊次均费用报表'),
    ('Q23', 'ACTION_BB_MZKSSRTQDBB', '门诊科室收入同期对比'),
    ('Q24', 'ACTION_BB_ZYCJFYBB', '住院次均费用报表'),
    ('Q25', 'ACTION_BB_MZYSCJFYBB', '门诊医生次均费用报表'),
    ('Q26', 'ACTION_BB_YBSRZZSRBL', '门诊/住院医保收入占总收入比例'),
    ('Q27', 'ACTION_BB_GYBDZXCJFYBB', '住院各医保大中心次均费用')
  ) AS v(dm, nb, wb);

-- Administrators hold every module through their group; the auditors hold theirs
-- directly.
INSERT INTO XT_ZBXX00 (ZBDM00, ZBMC00) VALUES ('YBGLY', '医保系统管理员'), ('YBSHY', '医保审核员');
INSERT INTO XT_ZBQX00 (ZBDM00, XTDM00, MKDM00)
SELECT 'YBGLY', XTDM00, MKDM00 FROM XT_XTMK00 WHERE XTDM00 = 'Q';
INSERT INTO XT_YHZB00 (YGBH00, ZBDM00) VALUES (1001, 'YBGLY'), (1003, 'YBGLY');
INSERT INTO XT_YHMKQX (YGBH00, XTDM00, MKDM00)
SELECT y.ygbh, 'Q', m.dm
  FROM (VALUES (1002), (1004)) AS y(ygbh),
       (VALUES ('Q02'), ('Q03'), ('Q04'), ('Q05'), ('Q06'), ('Q13'), ('Q14'), ('Q18'))
         AS m(dm);
-- The demo auditor audits every stay of his centres (not only his own patients).
INSERT INTO XT_YHMKQX (YGBH00, XTDM00, MKDM00) VALUES (1002, 'Q', 'Q20');

-- System parameters.
INSERT INTO XT_XTCS00 (NAME00, VALUE0, SYXT00, BZ0000) VALUES
  ('HT_SFQYXTXXTSGN', 'Y', '999', '是否启用系统消息提示功能'),
  ('HT_XTXXTSSJJG', '10000', '999', '系统消息提示时间间隔（毫秒）'),
  ('XT_SFTPTSXXGN', 'N', '999', '是否启用普通提示消息功能'),
  ('XTXXSFJXPX', 'Y', '999', '系统消息是否降序排列'),
  ('XT_XXNRXSFS', '0', '999', '消息内容显示方式'),
  ('XT_SRFSLXSCT', 'Y', '999', '输入法列表首列粗体'),
  ('DLXTMMXQ', '0', '999', '登录密码有效期（天），0不限'),
  ('XT_SFQYDEGMM', 'N', 'Q', '是否启用第二个密码'),
  ('XT_SQIPDZ', 'N', '999', '是否限制授权IP地址'),
  ('YF_CKJRZTXG', 'N', '999', '窗口进入状态修改'),
  ('YB_FYSHJMSFQYQXKZ', 'Y', 'Q', '医保费用审核界面是否启用权限控制');

-- Card kinds, the hospital's cards, and a staff card for the restricted auditor SHY01.
INSERT INTO IC_KLDM00 (KLDH00, KLLB00, KHQZBH, SYBZ00) VALUES ('SLE4442', '0', '', '1');
INSERT INTO IC_YYID00 (YYID00) VALUES (:'hospital_id');
INSERT INTO IC_YHXX00 (YGBH00, ICKH00, ICKNBH, KMH000, ICKMM0, ZT0000)
VALUES (1002, '1' || :'hospital_id' || '000000123', '1' || :'hospital_id' || '000000123',
        'K123', :'legacy_form', '1');
