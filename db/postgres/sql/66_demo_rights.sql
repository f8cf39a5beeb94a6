-- Demo data, continued: operators whose rights differ (audit centres, department or whole
-- hospital audits, report rights per report, rights maintenance), the report rights switch,
-- and departments the rights windows must leave out. Runs in the session of 60_demo.sql.
-- Password forms come from the environment (computed by the install script).
\getenv dept_auditor_hash RZ_DEPT_AUDITOR_HASH
\getenv clerk_hash RZ_CLERK_HASH
\getenv rights_admin_hash RZ_RIGHTS_ADMIN_HASH

-- A closed department (FLAG00 '0') and an accounting unit (CZBZ00 '2'): neither is offered
-- when departments are granted.
INSERT INTO BM_BMBM00 (BMBH00, BH0000, BMMC00, BMXZ00, SJBMBH, YYID00, FLAG00, CZBZ00, PYSM00) VALUES
  (213, '0213', '老年病科', '0', NULL, :'hospital_id', '0', '0', 'lnbk'),
  (701, '0701', '医保结算核算组', 'A', NULL, :'hospital_id', '1', '2', 'ybjshsz');

-- The report windows honour the report rights (YB_DZXQX0).
INSERT INTO XT_XTCS00 (NAME00, VALUE0, SYXT00, BZ0000)
VALUES ('YB_BBTJSFQYQXKZ', 'Y', 'Q', '医保统计报表是否启用数据权限控制');

-- Operators besides ADMIN, SHY01, TY01 and LAOMIMA (see db/postgres/README.md):
--   SHY02   department auditor of 心血管内科 (Q19 without Q20), centres 02, 03 and 1
--   TJY01   statistics clerk: comparisons, analyses and reports, no audits; report rights
--           for centres 01 and 02 and departments 1..6, none for report 5
--   QXGL01  rights administrator: the two rights windows only
INSERT INTO BM_YGBM00 (YGBH00, XKH000, ZWXM00, XB0000, BMBH00, ZC0000, YSBZ00, CZBZ00,
                       YHKL00, MMQRRQ, YBSHQX, PYSM00, WBSM00) VALUES
  (1005, 'SHY02',  '陈静', '女', 201, '主管护师', '0', '1', :'dept_auditor_hash', :'base_date',
   '02,03,1', 'cj', 'bqg'),
  (1006, 'TJY01',  '刘洋', '男', 101, '统计师',   '0', '1', :'clerk_hash', :'base_date',
   NULL, 'ly', 'yi'),
  (1007, 'QXGL01', '赵磊', '男', 102, '工程师',   '0', '1', :'rights_admin_hash', :'base_date',
   NULL, 'zl', 'fd');

INSERT INTO XT_YHBMQX (XTDM00, YGBH00, BMBH00, PLXH00) VALUES
  ('Q', 1005, 201, 1), ('Q', 1006, 101, 1), ('Q', 1007, 102, 1);

INSERT INTO XT_YHMKQX (YGBH00, XTDM00, MKDM00)
SELECT o.ygbh, 'Q', m.dm
  FROM (VALUES (1005, 'Q02,Q03,Q04,Q05,Q06,Q13,Q14,Q18,Q19'),
               (1006, 'Q01,Q02,Q03,Q04,Q05,Q06,Q07,Q08,Q09,Q10,Q11,Q17,Q21,Q22,Q23,Q24,Q25,Q26,Q27'),
               (1007, 'Q02,Q03,Q04,Q05,Q06,Q15,Q16'),
               (1002, 'Q22,Q24')) AS o(ygbh, list)
  CROSS JOIN LATERAL unnest(string_to_array(o.list, ',')) AS m(dm);

-- ADMIN audits and reports every big centre, the provincial off-site one included.
UPDATE BM_YGBM00 SET YBSHQX = '01,02,03,1' WHERE YGBH00 = 1001;

-- Report rights (report numbers 0..5). ADMIN: every big centre and every department in use
-- (clinical departments, wards, clinics). SHY01: the outpatient average-cost report for
-- centre 01 and three clinics, nothing yet for the inpatient one.
CREATE TEMP TABLE demo_ks AS
SELECT string_agg(BMBH00::text, ',' ORDER BY BMBH00) AS all_ks,
       string_agg(BMBH00::text, ',' ORDER BY BMBH00) FILTER (WHERE BMBH00 % 100 BETWEEN 1 AND 6) AS ks_1_6
  FROM BM_BMBM00 WHERE FLAG00 = '1' AND BMXZ00 IN ('0', '1', '9');
UPDATE YB_DZXQX0 SET DZXQX0 = '01,02,03,1', KSQX00 = (SELECT all_ks FROM demo_ks)
 WHERE YGBH00 = 1001;
UPDATE YB_DZXQX0 SET DZXQX0 = '01', KSQX00 = '401,402,403' WHERE YGBH00 = 1002 AND TJBBID = 1;
INSERT INTO YB_DZXQX0 (TJBBID, YGBH00, DZXQX0, KSQX00)
SELECT r, 1006, '01,02', (SELECT ks_1_6 FROM demo_ks) FROM generate_series(0, 4) r;
