-- Demo data, continued: notices whose formatted content is RTF as a Windows rich-edit control
-- writes it (GBK bytes in \'hh escapes), shown with their formatting; an operator whose
-- password has expired. Runs in the session of 60_demo.sql.
\getenv expired_hash RZ_EXPIRED_HASH

-- g(text): the text's GBK bytes as rich-edit escapes.
CREATE FUNCTION pg_temp.g(t text) RETURNS text
LANGUAGE sql IMMUTABLE AS
$$ SELECT regexp_replace(encode(convert_to(t, 'GBK'), 'hex'), '(..)', '\\''\1', 'g') $$;
-- rtf(body): a rich-edit document around a body; fonts 0 宋体, 1 黑体, 2 Arial; colours
-- 1 red, 2 blue, 3 green.
CREATE FUNCTION pg_temp.rtf(body text) RETURNS bytea
LANGUAGE sql IMMUTABLE AS $$
  SELECT convert_to(
    '{\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052{\fonttbl{\f0\fnil\fprq2\fcharset134 '
    || pg_temp.g('宋体') || ';}{\f1\fnil\fprq2\fcharset134 ' || pg_temp.g('黑体')
    || ';}{\f2\fswiss\fcharset0 Arial;}}' || E'\r\n'
    || '{\colortbl ;\red255\green0\blue0;\red0\green0\blue255;\red0\green128\blue0;}' || E'\r\n'
    || '{\*\generator Msftedit 5.41.21.2510;}\viewkind4\uc1\pard\lang2052\f0\fs20 '
    || body || '\par' || E'\r\n' || '}' || E'\r\n', 'UTF8')
$$;

-- The notices shown with their formatting (XT_XXNRXSFS other than '0').
UPDATE XT_XTCS00 SET VALUE0 = '1' WHERE NAME00 = 'XT_XXNRXSFS';

INSERT INTO XT_XTTSXX (XH0000, XTDM00, XXXZ00, YXQ000, JSKSBH, CZYKS0, CZYGBH, CZRQ00, CZSJ00,
                       TITLE0, XXNR00, XXNR01, FOOTER, ZT0000)
SELECT v.xh, v.xt, '1', pg_temp.d(c.base, v.yx), v.js, v.ks, 1001, pg_temp.d(c.base, v.fb),
       '08:30:00', v.bt, v.nr, pg_temp.rtf(v.body), v.footer, '1'
  FROM demo_cfg c, (VALUES
    (11, 'Q', -30, NULL, 102, 1, '医保审核系统升级说明', '升级后请重新登录。',
     '\pard\qc\cf1\b\f1\fs32 ' || pg_temp.g('医保审核系统升级说明') || '\cf0\b0\f0\fs20\par'
     || '\pard\fi420 ' || pg_temp.g('本次升级新增') || '\b ' || pg_temp.g('系统消息提示') || '\b0 '
     || pg_temp.g('与') || '\i ' || pg_temp.g('密码有效期') || '\i0 ' || pg_temp.g('功能，')
     || '\ul ' || pg_temp.g('请各科室及时阅读') || '\ulnone ' || pg_temp.g('。') || '\par'
     || '\pard\li420\cf2\f2 Tel: 8021\cf0\f0\par'
     || '\pard\qr\cf3 ' || pg_temp.g('信息科'),
     '信息科'),
    (12, '-1', -20, '101,112', 101, 2, '关于规范住院费用审核的通知', NULL,
     '\pard\qc\b\fs28 ' || pg_temp.g('关于规范住院费用审核的通知') || '\b0\fs20\par'
     || '\pard ' || pg_temp.g('一、') || '\cf1 ' || pg_temp.g('超限定支付范围') || '\cf0 '
     || pg_temp.g('的项目须注明原因；') || '\par'
     || pg_temp.g('二、') || '\b ' || pg_temp.g('每月5日前') || '\b0 '
     || pg_temp.g('完成上月出院病人的审核。'),
     '医保办'),
    (13, 'Q', -15, '1101,2101', 102, 0, '仅发往其他科室的通知', '本通知不发往医保办。',
     pg_temp.g('列表中的科室号与医保办的101只是部分相同。'), '信息科')
  ) AS v(xh, xt, yx, js, ks, fb, bt, nr, body, footer);


-- Passwords are valid for 90 days. LAOMIMA's confirmation date is set so that his first
-- sign-in still shows the algorithm upgrade alone; SHY03 last confirmed 120 days ago and is
-- asked for a new password.
UPDATE XT_XTCS00 SET VALUE0 = '90' WHERE NAME00 = 'DLXTMMXQ';
UPDATE BM_YGBM00 SET MMQRRQ = to_char((SELECT base FROM demo_cfg), 'YYYYMMDD') WHERE YGBH00 = 1004;
INSERT INTO BM_YGBM00 (YGBH00, XKH000, ZWXM00, XB0000, BMBH00, ZC0000, YSBZ00, CZBZ00,
                       YHKL00, MMQRRQ, YBSHQX, PYSM00, WBSM00)
SELECT 1008, 'SHY03', '孙丽', '女', 101, '科员', '0', '1', :'expired_hash',
       pg_temp.d(c.base, 120), '01', 'sl', 'bg'
  FROM demo_cfg c;
INSERT INTO XT_YHBMQX (XTDM00, YGBH00, BMBH00, PLXH00) VALUES ('Q', 1008, 101, 1);
INSERT INTO XT_YHMKQX (YGBH00, XTDM00, MKDM00)
SELECT 1008, 'Q', m.dm
  FROM (VALUES ('Q02'), ('Q03'), ('Q04'), ('Q05'), ('Q06'), ('Q13'), ('Q14'), ('Q18'), ('Q20')) AS m(dm);
